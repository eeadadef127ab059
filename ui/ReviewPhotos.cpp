/*
 * Shrinks the photographs of a wrongly answered question on one worker thread and files them by
 * the answer's index. capture() lists the photographs and hands those no longer pending to take();
 * the others wait in waiting_ until a signal or leave() resolves them. take() starts a job whose
 * result goes through the mailbox to collect(), queued on the receiver's thread, and settle()
 * stores it and emits changed(). leave() must run before the next question's pictures arrive, as
 * waiting entries are matched by set alone.
 */
#include "ui/ReviewPhotos.h"

#include "pictures/FitRect.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureBox.h"
#include "pictures/WorkerThreads.h"
#include "ui/QuestionPictures.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <utility>

namespace kvetlor {

QImage MakeThumbnail(const DecodedImage& image, QSize box, QSize photograph) {
    if (photograph.isEmpty())
        photograph = {image.displayWidth(), image.displayHeight()};
    PictureRect r = FitRect(photograph.width(), photograph.height(), box.width(), box.height());
    // Never more pixels than the image has.
    r.w = std::min(r.w, image.displayWidth());
    r.h = std::min(r.h, image.displayHeight());
    if (r.w <= 0 || r.h <= 0 || !image.pixels)
        return {};
    QImage thumbnail(r.w, r.h, QImage::Format_RGB32);
    if (thumbnail.isNull())
        return {};
    // The vectors below may run out of memory; the null image returned then is what collect()
    // reports as a failure.
    try {
        // The thumbnail pixel each display column and row falls in, and how many fall in each.
        const auto spread = [](int length, int to, bool reversed, std::vector<int>& counts) {
            std::vector<std::size_t> map(static_cast<std::size_t>(length));
            counts.assign(static_cast<std::size_t>(to), 0);
            for (int i = 0; i < length; ++i) {
                // Integer division spreads the pixels evenly: 10 columns onto 4 give 0 0 0 1 1 2 2
                // 2 3 3, with counts 3, 2, 3, 2. The product is taken in 64 bits because length
                // times to may not fit an int.
                const auto at =
                    static_cast<std::size_t>(static_cast<std::int64_t>(i) * to / length);
                map[static_cast<std::size_t>(reversed ? length - 1 - i : i)] = at;
                ++counts[at];
            }
            return map;
        };
        // By stored column and row: the image is read in the order it is stored, and its
        // orientation decides which of them runs across the thumbnail and whether backwards.
        const int o = image.orientation;
        const bool across = !image.transposed();
        std::vector<int> columnCounts;
        std::vector<int> rowCounts;
        // With orientation 6 the stored rows run across the thumbnail backwards, row 0 landing in
        // the rightmost column, and the stored columns run down it. The counts follow the
        // thumbnail's axes, so the mean below needs no orientation.
        const std::vector<std::size_t> ofX =
            across ? spread(image.width, r.w, o == 2 || o == 3, columnCounts)
                   : spread(image.width, r.h, o == 7 || o == 8, rowCounts);
        const std::vector<std::size_t> ofY =
            across ? spread(image.height, r.h, o == 3 || o == 4, rowCounts)
                   : spread(image.height, r.w, o == 6 || o == 7, columnCounts);
        const auto tw = static_cast<std::size_t>(r.w);
        std::vector<std::uint32_t> sums(tw * static_cast<std::size_t>(r.h) * 3);
        const std::size_t channels = static_cast<std::size_t>(image.channels());
        std::array<std::uint8_t, 256> grey{};
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = i < image.palette.size() ? image.palette[i] : static_cast<std::uint8_t>(i);
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* line =
                image.pixels.get() + static_cast<std::size_t>(y) * image.stride();
            const std::size_t fromY = ofY[static_cast<std::size_t>(y)];
            for (std::size_t x = 0; x < static_cast<std::size_t>(image.width); ++x) {
                const std::size_t at = across ? fromY * tw + ofX[x] : ofX[x] * tw + fromY;
                std::uint32_t* sum = &sums[at * 3];
                const std::uint8_t* p = line + x * channels;
                if (channels == 1) {
                    const std::uint32_t v = grey[p[0]];
                    sum[0] += v;
                    sum[1] += v;
                    sum[2] += v;
                } else {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
        }
        for (int y = 0; y < r.h; ++y) {
            auto* pixel = reinterpret_cast<std::uint32_t*>(thumbnail.scanLine(y));
            for (int x = 0; x < r.w; ++x) {
                const std::uint32_t* sum =
                    &sums[(static_cast<std::size_t>(y) * tw + static_cast<std::size_t>(x)) * 3];
                // A thumbnail pixel covers its column count times its row count, 3 by 2 giving 6,
                // so no counter per pixel is kept. The floor of 1 keeps the divisor from being
                // zero.
                const auto n = static_cast<std::uint32_t>(
                    std::max(1, columnCounts[static_cast<std::size_t>(x)] *
                                    rowCounts[static_cast<std::size_t>(y)]));
                // Adding n / 2 rounds to the nearest: a sum of 1000 over 6 gives 167, not 166. The
                // top byte is set because Format_RGB32 expects 0xff there.
                pixel[x] = 0xff000000u | (sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 |
                           (sum[2] + n / 2) / n;
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return thumbnail;
}

// Returns a copy, so a caller's list does not change as thumbnails come in; changed() tells it to
// ask again.
std::vector<ReviewPhoto> RoundPhotos::photos(std::size_t answer) const {
    const auto found = photos_.find(answer);
    return found == photos_.end() ? std::vector<ReviewPhoto>{} : found->second;
}

// How a thumbnail made on a worker reaches the UI thread: under one lock, so that a worker
// finishing as the receiver goes away posts nothing.
struct ReviewPhotos::Mailbox {
    std::mutex lock;
    ReviewPhotos* receiver = nullptr;
    std::vector<std::pair<std::uint64_t, QImage>> made;

    void deliver(std::uint64_t order, QImage thumbnail) {
        const std::scoped_lock hold(lock);
        if (receiver == nullptr)
            return;
        made.emplace_back(order, std::move(thumbnail));
        // Only the first entry posts a call: collect() empties made under the same lock, so
        // thumbnails finished before it runs go with that call, and the next one after it posts
        // anew.
        if (made.size() == 1)
            QMetaObject::invokeMethod(receiver, "collect", Qt::QueuedConnection);
    }
    std::vector<std::pair<std::uint64_t, QImage>> takeAll() {
        const std::scoped_lock hold(lock);
        return std::exchange(made, {});
    }
    // Waits for a delivery under way; once it returns, nothing more is posted to the receiver.
    void cut() {
        const std::scoped_lock hold(lock);
        receiver = nullptr;
    }
};

ReviewPhotos::ReviewPhotos(const QuestionPictures& pictures, QObject* parent)
    : QObject(parent)
    , pictures_(pictures)
    , round_(std::make_shared<RoundPhotos>())
    , mailbox_(std::make_shared<Mailbox>())
    , workers_(std::make_unique<WorkerThreads>(1)) {
    mailbox_->receiver = this;
    connect(&pictures, &QuestionPictures::pictureArrived, this,
            [this](PictureSet set, bool) { pictureCame(set); });
    connect(&pictures, &QuestionPictures::pictureFailed, this, &ReviewPhotos::pictureCame);
}

ReviewPhotos::~ReviewPhotos() {
    // Cut first: a thumbnail finished while the worker is being stopped is then dropped, not
    // posted to an object half destroyed.
    mailbox_->cut();
    workers_.reset();
}

// Capturing an answer again starts its list afresh. An index is a position in this list, not the
// set's order: with files for the first and third sets alone, the indices are 0 and 1.
void ReviewPhotos::capture(std::size_t answer, const QuestionFiles& files) {
    std::vector<ReviewPhoto>& photos = round_->photos_[answer];
    photos.clear();
    for (PictureSet set : PictureSets)
        if (files[set.order()])
            photos.push_back({set, {}, {}, false});
    // The list is complete before the first take(), which may settle a failed photograph at once
    // and emit changed().
    for (std::size_t index = 0; index < photos.size(); ++index) {
        if (pictures_.arrival(photos[index].set) == QuestionPictures::Arrival::Pending)
            waiting_.emplace_back(answer, photos[index].set);
        else
            take(answer, index);
    }
}

void ReviewPhotos::leave() {
    // waiting_ is emptied before anything is settled, so a slot reacting to changed() finds no
    // photograph still waited for.
    for (const auto& [answer, set] : std::exchange(waiting_, {})) {
        const std::vector<ReviewPhoto>& photos = round_->photos_[answer];
        for (std::size_t index = 0; index < photos.size(); ++index)
            if (photos[index].set == set)
                settle(round_, answer, index, {},
                       QStringLiteral("Fotografie se nenačetla, dokud byla otázka na obrazovce."));
    }
}

std::shared_ptr<RoundPhotos> ReviewPhotos::finishRound() {
    // Must come before the exchange, as leave() settles into round_. Thumbnails still being made
    // reach the handed-over round through the pointer in their order.
    leave();
    return std::exchange(round_, std::make_shared<RoundPhotos>());
}

void ReviewPhotos::pictureCame(PictureSet set) {
    const auto came = std::find_if(waiting_.begin(), waiting_.end(),
                                   [set](const auto& waiting) { return waiting.second == set; });
    if (came == waiting_.end())
        return;
    const std::size_t answer = came->first;
    waiting_.erase(came);
    const std::vector<ReviewPhoto>& photos = round_->photos_[answer];
    for (std::size_t index = 0; index < photos.size(); ++index)
        if (photos[index].set == set)
            take(answer, index);
}

void ReviewPhotos::take(std::size_t answer, std::size_t index) {
    const PictureSet set = round_->photos_[answer][index].set;
    std::shared_ptr<const DecodedImage> image;
    if (pictures_.arrival(set) == QuestionPictures::Arrival::InBox)
        image = pictures_.box(set).picture().decodedImage();
    const JpegPicture& shown = pictures_.box(set).picture();
    const QSize photograph(shown.width(), shown.height());
    if (!image || image->width <= 0 || image->height <= 0) {
        const QString& failure = pictures_.failure(set);
        settle(round_, answer, index, {},
               failure.isEmpty() ? QStringLiteral("Fotografii nelze zobrazit.") : failure);
        return;
    }
    const std::uint64_t order = nextOrder_++;
    // The order holds the round weakly, so that a round nobody keeps any more does not live on for
    // its thumbnails; collect() then drops them.
    orders_[order] = {round_, answer, index};
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // At a ratio of 1.5, 128 by 96 becomes 192 by 144 device pixels; the ratio set on the result
    // brings it back to 128 by 96 logical ones.
    const QSize box = (QSizeF(ThumbnailBox) * ratio).toSize();
    // The worker's copy of the full-size image goes as soon as the thumbnail is made; when the
    // quiz window has let go of it meanwhile, it is freed there, off the UI thread.
    workers_->run([image, box, photograph, ratio, order, mailbox = mailbox_]() mutable {
        QImage thumbnail = MakeThumbnail(*image, box, photograph);
        image.reset();
        thumbnail.setDevicePixelRatio(ratio);
        mailbox->deliver(order, std::move(thumbnail));
    });
}

void ReviewPhotos::collect() {
    // The batch is moved out first, so the lock is not held while slots run.
    for (auto& [order, thumbnail] : mailbox_->takeAll()) {
        const auto found = orders_.find(order);
        if (found == orders_.end())
            continue;
        const Order made = found->second;
        orders_.erase(found);
        if (const std::shared_ptr<RoundPhotos> round = made.round.lock())
            settle(round, made.answer, made.index, thumbnail,
                   thumbnail.isNull() ? QStringLiteral("Na zmenšeninu fotografie nezbyla paměť.")
                                      : QString());
    }
}

void ReviewPhotos::settle(const std::shared_ptr<RoundPhotos>& round, std::size_t answer,
                          std::size_t index, const QImage& thumbnail, const QString& failure) {
    const auto found = round->photos_.find(answer);
    if (found == round->photos_.end() || index >= found->second.size())
        return;
    ReviewPhoto& photo = found->second[index];
    photo.thumbnail = thumbnail;
    photo.failure = failure;
    photo.settled = true;
    // Emitted last, so that a slot calling photos() sees all three fields.
    emit round->changed(answer);
}

} // namespace kvetlor
