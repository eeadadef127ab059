// Speed of the picture path against bare libjpeg and Qt's own JPEG reader, on photo-like files of
// 12, 48 and 200 MP made here. Prints the medians' ratios at the end.

#include "Medians.h"
#include "QtFixtures.h"
#include "QuestionPicturesProbe.h"
#include "pictures/ImagePool.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"
#include "pictures/WorkerThreads.h"
#include "quiz/Album.h"
#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"
#include "ui/ErrorDisplay.h"
#include "ui/QuestionPictures.h"
#include "ui/ReviewPhotos.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kvetlor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::Load;

constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 3000;
constexpr int BoxWidth = 409;
constexpr int BoxHeight = 529;

using testing::ThreePhotographItem;

// Smooth gradients, a few soft blobs and grainy noise: compresses like a photograph (about
// 5.7 MB at quality 90 for 12 MP), not like a flat test card. The blobs are a product of sines
// of x and y, tabled per column and row, so that 200 MP are made in seconds.
RawImage PhotoLike(int w, int h, bool grey) {
    const int channels = grey ? 1 : 3;
    RawImage image{w, h, grey ? PixelLayout::Grey : PixelLayout::Rgb, {}};
    image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                        static_cast<std::size_t>(channels));
    // sin(17 fx) cos(11 fy + 3 fx) = sin(17 fx) (cos 11 fy cos 3 fx - sin 11 fy sin 3 fx)
    std::vector<double> s17(static_cast<std::size_t>(w)), c3(s17.size()), s3(s17.size());
    for (int x = 0; x < w; ++x) {
        const double fx = static_cast<double>(x) / w;
        s17[std::size_t(x)] = std::sin(fx * 17.0);
        c3[std::size_t(x)] = std::cos(fx * 3.0);
        s3[std::size_t(x)] = std::sin(fx * 3.0);
    }
    std::uint32_t noise = 12345;
    std::uint8_t* p = image.pixels.data();
    for (int y = 0; y < h; ++y) {
        const double fy = static_cast<double>(y) / h;
        const double c11 = std::cos(fy * 11.0);
        const double s11 = std::sin(fy * 11.0);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(x);
            const double fx = static_cast<double>(x) / w;
            const double blob = s17[i] * (c11 * c3[i] - s11 * s3[i]);
            const double base[3] = {90 + 80 * fy + 40 * blob, 120 + 70 * fx - 30 * blob,
                                    60 + 60 * (1 - fy) + 50 * blob * fx};
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double v = base[c] + static_cast<double>(noise >> 26) - 32.0;
                *p++ = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return image;
}

// The photographs' sizes: what phones and cameras write today.
struct PhotoSize {
    const char* name;
    int width;
    int height;
};
constexpr std::array<PhotoSize, 3> PhotoSizes{{
    {"12MP", 4000, 3000},
    {"48MP", 8000, 6000},
    {"200MP", 16320, 12240},
}};

struct Photos {
    PhotoSize size;
    fs::path folder;
    // The same files as a camera names them (N.JPG), where the quiz asks for N.jpg.
    fs::path cameraFolder;
    Bytes colour;
    Bytes grey;
    // The question's three photographs, as obr/ under folder holds them.
    std::array<fs::path, PicturesPerQuestion> files;

    explicit Photos(const PhotoSize& photoSize)
        : size(photoSize) {
        folder = fs::temp_directory_path() /
                 ("kvetlor-bench-" + std::to_string(::getpid()) + "-" + size.name);
        JpegWriteOptions options;
        options.quality = 90;
        options.subsampleChroma = true;
        colour = EncodeJpeg(PhotoLike(size.width, size.height, false), options);
        // Greyscale is measured at 12 MP only.
        if (size.width == PhotoWidth)
            grey = EncodeJpeg(PhotoLike(size.width, size.height, true), options);
        cameraFolder = folder.string() + "-camera";
        for (PictureSet set : PictureSets) {
            files[set.order()] = folder / PicturePath(set, ThreePhotographItem);
            WriteBytes(files[set.order()], colour);
            fs::path camera = cameraFolder / PicturePath(set, ThreePhotographItem);
            camera.replace_extension(".JPG");
            fs::create_directories(camera.parent_path());
            fs::create_hard_link(files[set.order()], camera);
        }
    }
    ~Photos() {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(cameraFolder, ec);
    }
    Photos(const Photos&) = delete;
    Photos& operator=(const Photos&) = delete;
};

// Made on first use, once each.
const Photos& photos(std::size_t size = 0) {
    static std::array<std::unique_ptr<Photos>, PhotoSizes.size()> made;
    if (!made.at(size)) {
        made[size] = std::make_unique<Photos>(PhotoSizes[size]);
        std::printf("Photo-like JPEG: %d x %d, quality 90, 4:2:0, %zu bytes\n",
                    PhotoSizes[size].width, PhotoSizes[size].height, made[size]->colour.size());
    }
    return *made[size];
}

// libjpeg alone, with the settings the pictures use, into memory from allocate(bytes), which
// returns an owner with get(); quantize only for greyscale: 236 levels with the given dither
// mode. The files are our own, so an error is a broken benchmark and aborts.
template <class Allocate>
auto BareDecodeInto(const Bytes& bytes, bool quantize, J_DITHER_MODE dither, Allocate allocate) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = [](j_common_ptr) { std::abort(); };
    err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (quantize) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = GreyLevels;
        cinfo.dither_mode = dither;
    }
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) *
                               static_cast<std::size_t>(cinfo.output_components);
    auto out = allocate(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = out.get() + (cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Into fresh memory, allocated the way the pictures allocate without a pool.
std::unique_ptr<std::uint8_t[]> BareDecode(const Bytes& bytes, bool quantize,
                                           J_DITHER_MODE dither) {
    return BareDecodeInto(bytes, quantize, dither, [](std::size_t size) {
        return std::make_unique_for_overwrite<std::uint8_t[]>(size);
    });
}

// The other way to avoid a page-fault storm: fresh memory in transparent huge pages (2 MB),
// faulted in all at once before decoding, so the kernel zero-fills 18 pages instead of 8800.
class HugePageBuffer {
public:
    static constexpr std::size_t Huge = std::size_t{2} << 20;

    explicit HugePageBuffer(std::size_t size)
        : mapped_(((size + Huge - 1) / Huge + 1) * Huge) {
        map_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map_ == MAP_FAILED)
            std::abort();
        // Huge pages need 2 MB alignment; the extra page of the mapping makes room for it.
        const auto at = reinterpret_cast<std::uintptr_t>(map_);
        data_ = reinterpret_cast<std::uint8_t*>((at + Huge - 1) / Huge * Huge);
        const std::size_t usable = mapped_ - Huge;
        ::madvise(data_, usable, MADV_HUGEPAGE);
        if (::madvise(data_, usable, MADV_POPULATE_WRITE) != 0)
            for (std::size_t i = 0; i < usable; i += 4096)
                data_[i] = 0;
    }
    ~HugePageBuffer() {
        if (map_)
            ::munmap(map_, mapped_);
    }
    HugePageBuffer(HugePageBuffer&& other) noexcept
        : mapped_(std::exchange(other.mapped_, 0))
        , map_(std::exchange(other.map_, nullptr))
        , data_(std::exchange(other.data_, nullptr)) {}
    HugePageBuffer& operator=(HugePageBuffer&&) = delete;

    std::uint8_t* get() const { return data_; }

private:
    std::size_t mapped_;
    void* map_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

// Kilobytes of this process's memory in transparent huge pages.
long AnonHugeKb() {
    FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "AnonHugePages: %ld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

QImage Target() {
    QImage target(BoxWidth, BoxHeight, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    return target;
}

// One photograph at full size, libjpeg alone: the baseline of every ratio of its size.
void BM_LibjpegDecode(benchmark::State& state, std::size_t size) {
    const Bytes& bytes = photos(size).colour;
    for (auto _ : state)
        benchmark::DoNotOptimize(BareDecode(bytes, false, JDITHER_NONE));
}

// Our decoder taking the memory of the previous photograph from a pool, as the quiz window's
// boxes do from the second question on.
void BM_DecodeIntoPool(benchmark::State& state) {
    const Bytes& bytes = photos().colour;
    ImagePool pool;
    DecodeJpeg(bytes.data(), bytes.size(), DefaultGreyDither, &pool);
    for (auto _ : state) {
        const DecodeResult result =
            DecodeJpeg(bytes.data(), bytes.size(), DefaultGreyDither, &pool);
        benchmark::DoNotOptimize(result.image->pixels.get());
    }
    state.counters["spare_MB"] = static_cast<double>(pool.spareBytes()) / 1e6;
}

// The same decoder into fresh memory: what the pool saves.
void BM_DecodeFresh(benchmark::State& state) {
    const Bytes& bytes = photos().colour;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(bytes.data(), bytes.size()));
}

void BM_DecodeIntoHugePages(benchmark::State& state) {
    const Bytes& bytes = photos().colour;
    long huge = 0;
    for (auto _ : state) {
        const auto out = BareDecodeInto(bytes, false, JDITHER_NONE,
                                        [](std::size_t size) { return HugePageBuffer(size); });
        huge = AnonHugeKb();
        benchmark::DoNotOptimize(out.get());
    }
    // 0 means the kernel gave no huge pages and this measured ordinary prefaulted pages.
    state.counters["huge_MB"] = static_cast<double>(huge) / 1024;
}

// Three bare decodes at the same time: what this machine allows a parallel cold press at best.
void BM_LibjpegDecodeThreeAtOnce(benchmark::State& state) {
    const Bytes& bytes = photos().colour;
    for (auto _ : state) {
        std::array<std::jthread, 3> decoders;
        for (std::jthread& decoder : decoders)
            decoder = std::jthread(
                [&bytes] { benchmark::DoNotOptimize(BareDecode(bytes, false, JDITHER_NONE)); });
    }
}

// The review's thumbnail of a photograph the quiz window has decoded: every pixel read once, on
// a worker, in place of decoding the file again.
void BM_Thumbnail(benchmark::State& state) {
    const JpegPicture picture = JpegPicture::FromBytes(photos().colour);
    const DecodedImage* image = picture.decode();
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeThumbnail(*image, ThumbnailBox));
}

void BM_FirstDraw(benchmark::State& state) {
    const fs::path& file = photos().files[0];
    QImage target = Target();
    PictureBox box;
    box.resize(BoxWidth, BoxHeight);
    for (auto _ : state) {
        Load(box, file);
        box.render(&target);
    }
    if (box.picture().decodedImage() == nullptr)
        state.SkipWithError("nothing was decoded");
}

void BM_Repaint(benchmark::State& state) {
    QImage target = Target();
    PictureBox box;
    box.resize(BoxWidth, BoxHeight);
    Load(box, photos().files[0]);
    box.render(&target);
    for (auto _ : state)
        box.render(&target);
    if (box.picture().decodeCount() != 1)
        state.SkipWithError("repaints decoded again");
}

void BM_QtImageReader(benchmark::State& state) {
    const Bytes& bytes = photos().colour;
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(data);
        if (!buffer.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the buffer did not open");
            break;
        }
        QImageReader reader(&buffer, "jpeg");
        const QImage image = reader.read();
        if (image.width() != PhotoWidth) {
            state.SkipWithError(
                ("Qt's reader failed: " + reader.errorString().toStdString()).c_str());
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PressToPainted(benchmark::State& state) {
    QImage target = Target();
    std::array<PictureBox, 3> boxes;
    for (PictureBox& box : boxes)
        box.resize(BoxWidth, BoxHeight);
    for (auto _ : state) {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            Load(boxes[i], photos().files[i]);
        for (PictureBox& box : boxes)
            box.render(&target);
    }
    // What the three pictures keep once painted: their full-size images, nothing scaled.
    double kept = 0;
    for (const PictureBox& box : boxes)
        if (const auto image = box.picture().decodedImage())
            kept += static_cast<double>(image->stride()) * image->height;
    state.counters["decoded_MB"] = kept / 1e6;
}

class SilentErrors final : public ErrorDisplay {
protected:
    void present(const QString&, const QString&) override {}
};

// The quiz window's photographs as it shows them, the question's three photographs in its boxes,
// each painted into one target.
struct QuizBoxes {
    QImage target = Target();
    QWidget area;
    SilentErrors errors;
    QuestionPictures pictures{MakeBoxes(area), area, errors};
    QString workingDirectory = QDir::currentPath();
    bool ahead = true;

    static QuestionPictures::Boxes MakeBoxes(QWidget& area) {
        QuestionPictures::Boxes boxes{};
        for (PictureBox*& box : boxes) {
            box = new PictureBox(&area);
            box->resize(BoxWidth, BoxHeight);
        }
        return boxes;
    }

    explicit QuizBoxes(const Photos& photos, bool cameraNames = false) {
        // The quiz reads obr/ where it runs.
        QDir::setCurrent(
            QString::fromStdString((cameraNames ? photos.cameraFolder : photos.folder).string()));
        QObject::connect(
            &pictures, &QuestionPictures::pictureArrived,
            [this](PictureSet, bool preparedAhead) { ahead = ahead && preparedAhead; });
    }
    ~QuizBoxes() { QDir::setCurrent(workingDirectory); }
    QuizBoxes(const QuizBoxes&) = delete;
    QuizBoxes& operator=(const QuizBoxes&) = delete;

    PicturePreparer& preparer() { return QuestionPicturesProbe::preparer(pictures); }

    // One press as the window makes it, and the three boxes painted. Returns whether all three
    // came prepared.
    bool press() {
        ahead = true;
        // The window's event loop, for as long as the pictures take to come back.
        QEventLoop loop;
        const auto taken =
            QObject::connect(&pictures, &QuestionPictures::allArrived, &loop, &QEventLoop::quit);
        pictures.show(CatalogueFiles(ThreePhotographItem));
        loop.exec();
        QObject::disconnect(taken);
        for (PictureSet set : PictureSets)
            pictures.box(set).render(&target);
        return ahead;
    }

    // File bytes and decoded images held by the boxes (their own and the enlarged view's) and
    // the preparer.
    double heldBytes() {
        double held = static_cast<double>(PicturePreparerProbe::heldBytes(preparer()));
        for (PictureSet set : PictureSets) {
            const PictureBox& box = pictures.box(set);
            held += static_cast<double>(box.picture().byteCount());
            for (const JpegPicture* picture : {&box.picture(), &box.enlarged()})
                if (const auto image = picture->decodedImage())
                    held += static_cast<double>(image->stride()) * image->height;
        }
        return held;
    }

    // Waits until every box has its enlarged view's image.
    bool enlargedReady() {
        for (int wait = 0; wait < 60000; ++wait) {
            QCoreApplication::processEvents();
            if (std::all_of(PictureSets.begin(), PictureSets.end(), [this](PictureSet set) {
                    return pictures.box(set).enlarged().state() == JpegPicture::State::Decoded;
                }))
                return true;
            QThread::msleep(1);
        }
        return false;
    }
};

// Three photographs prepared in the background while the question before is answered; the
// clock runs only for the press. With cameraNames the files are N.JPG: a prepared picture must
// stand for its file all the same, not be read again at the press.
void BM_PressPrepared(benchmark::State& state, std::size_t size, bool cameraNames) {
    QuizBoxes quiz(photos(size), cameraNames);
    bool allAhead = true;
    for (auto _ : state) {
        state.PauseTiming();
        quiz.pictures.prepareAhead(CatalogueFiles(ThreePhotographItem));
        while (!PicturePreparerProbe::ready(quiz.preparer()))
            QThread::msleep(1);
        state.ResumeTiming();
        allAhead = quiz.press() && allAhead;
        state.PauseTiming();
        quiz.enlargedReady();
        state.ResumeTiming();
    }
    if (!allAhead)
        state.SkipWithError("a picture was not taken from the preparation");
    // The round trip over: this question's pictures, the next one's not yet asked for.
    state.counters["held_MB"] = quiz.heldBytes() / 1e6;
}

// The same press with nothing prepared: the three are read and decoded at the same time (after
// the first press, into the memory the last question's pictures gave back to the pool).
void BM_PressCold(benchmark::State& state, std::size_t size) {
    QuizBoxes quiz(photos(size));
    for (auto _ : state) {
        quiz.press();
        // The workers free again, as after the seconds a question is looked at.
        state.PauseTiming();
        quiz.enlargedReady();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = quiz.heldBytes() / 1e6;
}

// A click on a photograph: its enlarged view's image, decoded on the workers after the press,
// copied into a box of the screen's size and painted. prepared false: the view decodes it at
// the click, on this thread.
void BM_Enlarge(benchmark::State& state, std::size_t size, bool prepared) {
    QuizBoxes quiz(photos(size));
    quiz.press();
    if (!quiz.enlargedReady()) {
        state.SkipWithError("the enlarged images never came");
        return;
    }
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    PictureBox view;
    view.resize(screen);
    QImage target(screen, QImage::Format_ARGB32_Premultiplied);
    const PictureBox& box = quiz.pictures.box(PictureSet::Set0);
    const int decodes = box.picture().decodeCount();
    for (auto _ : state) {
        if (prepared)
            Copy(box, view);
        else
            view.setPicture(box.picture());
        view.render(&target);
        state.PauseTiming();
        view.clear();
        state.ResumeTiming();
    }
    if (prepared && box.picture().decodeCount() != decodes)
        state.SkipWithError("the click decoded");
    state.counters["view_px"] = static_cast<double>(screen.width()) * screen.height();
}

// A zoom input in the enlarged view until the photograph's own pixels are painted: the wheel
// turned to full resolution about the middle of a view of the screen's size showing the
// photograph fitted, then the wait for the region decoded on the box's worker, then the paint.
// Between inputs (off the clock) 0 brings the view back to fitted.
void BM_ZoomToRegion(benchmark::State& state, std::size_t size) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    QWidget window;
    window.resize(screen);
    auto* view = new PictureBox(&window);
    view->setZoomable(true);
    view->resize(screen);
    view->setPicture(JpegPicture::FromBytes(photos(size).colour));
    QImage target(screen, QImage::Format_ARGB32_Premultiplied);
    view->render(&target);
    const QPointF middle = QRectF(view->rect()).center();
    for (auto _ : state) {
        QWheelEvent turn(middle, middle, QPoint(), QPoint(0, 120 * 40), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &turn);
        if (!view->regionShown()) {
            QEventLoop loop;
            QObject::connect(view, &PictureBox::regionArrived, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        view->render(&target);
        state.PauseTiming();
        if (!view->regionShown() || view->zoom() != 1.0) {
            state.SkipWithError("the region never came");
            break;
        }
        view->zoomKey(Qt::Key_0);
        state.ResumeTiming();
    }
    state.counters["view_px"] = static_cast<double>(screen.width()) * screen.height();
}

// Greyscale: libjpeg's plain 8-bit grey against our 236 levels in each dither mode. The
// counters give the mean and largest difference from plain grey, in grey values.
void BM_GreyPlain(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(BareDecode(photos().grey, false, JDITHER_NONE));
}

void BM_GreyQuantised(benchmark::State& state, GreyDither dither) {
    const Bytes& bytes = photos().grey;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(bytes.data(), bytes.size(), dither));
    const auto plain = BareDecode(bytes, false, JDITHER_NONE);
    const DecodeResult ours = DecodeJpeg(bytes.data(), bytes.size(), dither);
    const std::size_t n = std::size_t{PhotoWidth} * PhotoHeight;
    double total = 0;
    int worst = 0;
    // Error over 8 × 8 averages too: what the eye sees of a dither is its local mean.
    double blockTotal = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(ours.image->palette[ours.image->pixels[i]] - plain[i]);
        total += d;
        worst = std::max(worst, d);
    }
    for (int by = 0; by + 8 <= PhotoHeight; by += 8) {
        for (int bx = 0; bx + 8 <= PhotoWidth; bx += 8) {
            int sum = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const std::size_t i = std::size_t(y) * PhotoWidth + std::size_t(x);
                    sum += ours.image->palette[ours.image->pixels[i]] - plain[i];
                }
            blockTotal += std::abs(sum) / 64.0;
        }
    }
    state.counters["mean_err"] = total / static_cast<double>(n);
    state.counters["max_err"] = worst;
    state.counters["block_err"] = blockTotal / (static_cast<double>(n) / 64.0);
}

// Collects the medians so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that a saved run reads cleanly.
    RatioReporter()
        : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        KeepMedians(runs, medians_);
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nRatios of the medians (real time):\n");
        for (const PhotoSize& size : PhotoSizes) {
            const std::string n = std::string("/") + size.name;
            const std::string base = "BM_LibjpegDecode" + n;
            ratio("BM_PressCold" + n, base, 1, 0.35);
            ratio("BM_PressPrepared" + n, base, 1, 0.10);
            ratio("BM_EnlargePrepared" + n, base, 1, 0.10);
            ratio("BM_EnlargeAtClick" + n, base, 1, 0);
        }
        const std::string base = "BM_LibjpegDecode/12MP";
        ratio("BM_PressPreparedCameraNames/12MP", "BM_PressPrepared/12MP", 1, 1.5);
        ratio("BM_ZoomToRegion/48MP", "BM_LibjpegDecode/48MP", 1, 0.5);
        ratio("BM_DecodeIntoPool", base, 1, 0);
        ratio("BM_DecodeIntoHugePages", base, 1, 0);
        ratio("BM_DecodeIntoPool", "BM_DecodeIntoHugePages", 1, 0);
        ratio("BM_DecodeIntoPool", "BM_DecodeFresh", 1, 0);
        ratio("BM_FirstDraw", base, 1, 0);
        ratio("BM_Repaint", base, 1, 0.02);
        ratio("BM_FirstDraw", "BM_QtImageReader", 1, 1.00);
        ratio("BM_PressToPainted", base, 3, 0);
        ratio("BM_LibjpegDecodeThreeAtOnce", base, 1, 0);
        ratio("BM_PressCold/12MP", "BM_LibjpegDecodeThreeAtOnce", 1, 0);
        ratio("BM_Thumbnail", base, 1, 0.25);
        ratio("BM_GreyQuantised/none", "BM_GreyPlain", 1, 0);
        ratio("BM_GreyQuantised/ordered", "BM_GreyPlain", 1, 0);
        ratio("BM_GreyQuantised/floyd_steinberg", "BM_GreyPlain", 1, 0);
    }

private:
    void ratio(const std::string& what, const std::string& base, int times, double target) const {
        const auto a = medians_.find(what);
        const auto b = medians_.find(base);
        if (a == medians_.end() || b == medians_.end())
            return;
        const double r = a->second / (b->second * times);
        const std::string against = times == 1 ? base : std::to_string(times) + " x " + base;
        if (target > 0)
            std::printf("  %-34s / %-27s = %.4f  (target <= %.2f: %s)\n", what.c_str(),
                        against.c_str(), r, target, r <= target ? "met" : "MISSED");
        else
            std::printf("  %-34s / %-27s = %.4f\n", what.c_str(), against.c_str(), r);
    }

    std::map<std::string, double> medians_;
};

} // namespace
} // namespace kvetlor

int main(int argc, char** argv) {
    using namespace kvetlor;
    // The allocator set as the program's main() sets it, so that the presses cost what they do
    // there.
    KeepLargeAllocationsMapped();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int repetitions = 7;
    auto setup = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    };
    // The large sizes take seconds an iteration: fewer repetitions, and a fixed count of
    // prepared presses (each waits for its preparation outside the clock).
    for (std::size_t size = 0; size < PhotoSizes.size(); ++size) {
        const std::string n = std::string("/") + PhotoSizes[size].name;
        const int reps = size == 0 ? repetitions : 3;
        auto sized = [reps](benchmark::internal::Benchmark* b) {
            return b->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(reps)
                ->ReportAggregatesOnly(true);
        };
        sized(
            benchmark::RegisterBenchmark(("BM_LibjpegDecode" + n).c_str(), BM_LibjpegDecode, size));
        sized(benchmark::RegisterBenchmark(("BM_PressCold" + n).c_str(), BM_PressCold, size));
        sized(benchmark::RegisterBenchmark(("BM_PressPrepared" + n).c_str(), BM_PressPrepared, size,
                                           false))
            ->Iterations(size == 0   ? 20
                         : size == 1 ? 8
                                     : 3);
        // Exact names against a camera's, at one size: the check that a file is unchanged.
        if (size == 0)
            sized(benchmark::RegisterBenchmark(("BM_PressPreparedCameraNames" + n).c_str(),
                                               BM_PressPrepared, size, true))
                ->Iterations(20);
        sized(benchmark::RegisterBenchmark(("BM_EnlargePrepared" + n).c_str(), BM_Enlarge, size,
                                           true));
        sized(benchmark::RegisterBenchmark(("BM_EnlargeAtClick" + n).c_str(), BM_Enlarge, size,
                                           false));
        // The rows above the region are read but not transformed: the middle of a 48 MP
        // photograph.
        if (size == 1)
            sized(benchmark::RegisterBenchmark(("BM_ZoomToRegion" + n).c_str(), BM_ZoomToRegion,
                                               size));
    }
    setup(benchmark::RegisterBenchmark("BM_DecodeFresh", BM_DecodeFresh));
    setup(benchmark::RegisterBenchmark("BM_DecodeIntoPool", BM_DecodeIntoPool));
    setup(benchmark::RegisterBenchmark("BM_DecodeIntoHugePages", BM_DecodeIntoHugePages));
    setup(benchmark::RegisterBenchmark("BM_LibjpegDecodeThreeAtOnce", BM_LibjpegDecodeThreeAtOnce));
    setup(benchmark::RegisterBenchmark("BM_FirstDraw", BM_FirstDraw));
    setup(benchmark::RegisterBenchmark("BM_Repaint", BM_Repaint));
    setup(benchmark::RegisterBenchmark("BM_QtImageReader", BM_QtImageReader));
    setup(benchmark::RegisterBenchmark("BM_PressToPainted", BM_PressToPainted));
    setup(benchmark::RegisterBenchmark("BM_Thumbnail", BM_Thumbnail));
    setup(benchmark::RegisterBenchmark("BM_GreyPlain", BM_GreyPlain));
    setup(
        benchmark::RegisterBenchmark("BM_GreyQuantised/none", BM_GreyQuantised, GreyDither::None));
    setup(benchmark::RegisterBenchmark("BM_GreyQuantised/ordered", BM_GreyQuantised,
                                       GreyDither::Ordered));
    setup(benchmark::RegisterBenchmark("BM_GreyQuantised/floyd_steinberg", BM_GreyQuantised,
                                       GreyDither::FloydSteinberg));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    std::printf("Boxes of %d x %d; the enlarged view %d x %d (the screen's available size)\n",
                BoxWidth, BoxHeight, screen.width(), screen.height());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
