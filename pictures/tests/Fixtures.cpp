/*
 * Makes the inputs and observers the picture tests share. Pixel makers fill a RawImage,
 * encodeScripted turns it into a JPEG through libjpeg, and the segment helpers cut, insert or
 * patch bytes in the result, finding their place with FindMarker. RealPhoto joins all three steps
 * to build large files from one small encoded band. PlainLibjpeg decodes with libjpeg alone, as a
 * reference for comparison. The rest watches the process around a test: a temporary folder, a gate
 * that holds threads, and a count of threads still running.
 */
#include "Fixtures.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <jpeglib.h>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kvetlor::testing {

RawImage MakeRgb(int w, int h, const std::function<std::uint32_t(int, int)>& fill) {
    RawImage image{w, h, PixelLayout::Rgb, {}};
    image.pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The colour is 0xRRGGBB and each cast keeps the low eight bits, so 0xff8001 is stored
            // as ff, 80, 01.
            const std::uint32_t c = fill(x, y);
            image.pixels.push_back(static_cast<std::uint8_t>(c >> 16));
            image.pixels.push_back(static_cast<std::uint8_t>(c >> 8));
            image.pixels.push_back(static_cast<std::uint8_t>(c));
        }
    }
    return image;
}

RawImage MakeGrey(int w, int h, const std::function<std::uint8_t(int, int)>& fill) {
    RawImage image{w, h, PixelLayout::Grey, {}};
    image.pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels.push_back(fill(x, y));
    return image;
}

RawImage Quadrants(int w, int h) {
    return MakeRgb(w, h, [w, h](int x, int y) -> std::uint32_t {
        // With an odd size the middle column or row goes to the right or bottom: for w = 5 the
        // right part starts at x = 2 and is three wide.
        const bool right = x >= w / 2;
        const bool bottom = y >= h / 2;
        if (!bottom)
            return right ? 0x00ff00 : 0xff0000;
        return right ? 0xffffff : 0x0000ff;
    });
}

namespace {

// The big-endian length after the two marker bytes. It counts its own two bytes but not the
// marker, so the next segment starts at at + 2 + length. Reading past the end throws, through
// at().
std::size_t segmentLength(const Bytes& jpeg, std::size_t at) {
    return std::size_t{jpeg.at(at + 2)} << 8 | jpeg.at(at + 3);
}

} // namespace

std::size_t FindMarker(const Bytes& jpeg, std::uint8_t m) {
    std::size_t at = 2;
    // The bound keeps the marker and both length bytes readable. A byte other than 0xff where a
    // marker is due also ends the walk.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
        // Compared before the test for SOS, so that a search for 0xda itself finds the first scan.
        if (jpeg[at + 1] == m)
            return at;
        if (jpeg[at + 1] == 0xda)
            break;
        at += 2 + segmentLength(jpeg, at);
    }
    return NoMarker;
}

std::size_t ScanDataOffset(const Bytes& jpeg) {
    const std::size_t sos = FindMarker(jpeg, 0xda);
    if (sos == NoMarker)
        throw std::runtime_error("no scan");
    return sos + 2 + segmentLength(jpeg, sos);
}

Bytes InsertSegment(const Bytes& jpeg, std::uint8_t marker, const Bytes& payload) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    // The length counts its own two bytes, so a payload may hold at most 65533 bytes for it to fit
    // in 16 bits.
    const std::size_t length = payload.size() + 2;
    for (const std::uint8_t b : {std::uint8_t{0xff}, marker, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length)})
        out.push_back(b);
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes RemoveSegment(const Bytes& jpeg, std::size_t offset) {
    Bytes out = jpeg;
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(offset);
    out.erase(begin, begin + static_cast<std::ptrdiff_t>(2 + segmentLength(jpeg, offset)));
    return out;
}

Bytes FaultAfterTheRows(const Bytes& photo) {
    // Leaves out the two bytes of EOI, then repeats everything from SOS on, so that the second
    // scan follows the first directly and the file still ends in one EOI. The photo must hold a
    // scan and end in EOI.
    Bytes twice(photo.begin(), photo.end() - 2);
    twice.insert(twice.end(), photo.begin() + static_cast<std::ptrdiff_t>(FindMarker(photo, 0xda)),
                 photo.end());
    return twice;
}

Bytes ExifWithOrientation(int orientation, bool littleEndian) {
    auto u16 = [littleEndian](Bytes& b, unsigned v) {
        const auto low = static_cast<std::uint8_t>(v);
        const auto high = static_cast<std::uint8_t>(v >> 8);
        b.push_back(littleEndian ? low : high);
        b.push_back(littleEndian ? high : low);
    };
    auto u32 = [&](Bytes& b, std::uint32_t v) {
        if (littleEndian) {
            u16(b, v & 0xffff);
            u16(b, v >> 16);
        } else {
            u16(b, v >> 16);
            u16(b, v & 0xffff);
        }
    };
    // Offsets in the TIFF data count from the byte order mark, after these six bytes.
    Bytes b{'E', 'x', 'i', 'f', 0, 0};
    const std::uint8_t order = littleEndian ? 'I' : 'M';
    b.push_back(order);
    b.push_back(order);
    u16(b, 42);
    // The directory follows the eight-byte TIFF header directly.
    u32(b, 8);
    u16(b, 2); // two entries: a resolution first, then the orientation
    u16(b, 0x011a);
    u16(b, 5);
    u32(b, 1);
    // A rational takes eight bytes and does not fit in the entry, so this is its offset: 8 for the
    // header, 2 for the count, 2 × 12 for the entries and 4 for the next-directory link make 38.
    // Another entry would move it by 12.
    u32(b, 38);
    u16(b, 0x0112);
    u16(b, 3);
    u32(b, 1);
    // A short sits in the first two bytes of the four-byte value field in either byte order; the
    // zero after it fills the rest.
    u16(b, static_cast<unsigned>(orientation));
    u16(b, 0);
    u32(b, 0); // no next IFD
    u32(b, 72);
    u32(b, 1);
    return b;
}

namespace {

int componentsOf(PixelLayout layout) {
    return layout == PixelLayout::Grey ? 1 : layout == PixelLayout::Rgb ? 3 : 4;
}

// Compresses image with libjpeg's defaults, then configure's settings, by the scan script (when
// there is one).
Bytes encodeScripted(const RawImage& image, const std::vector<jpeg_scan_info>& script,
                     const std::function<void(jpeg_compress_struct&)>& configure) {
    const int components = componentsOf(image.layout);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // Starting from null makes jpeg_mem_dest allocate the buffer with malloc and grow it as
    // needed. It belongs to this function, which copies it out and frees it, as
    // jpeg_destroy_compress does not.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Runs after the defaults, which would overwrite its settings, and before the script, which
    // replaces any progression it chose.
    configure(cinfo);
    if (!script.empty()) {
        // libjpeg keeps the pointer, so the script must live until compression finishes.
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width) * std::size_t(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast is only for libjpeg's signature, which takes rows that are not const;
        // compression reads them.
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

Bytes EncodeManyScans(const RawImage& rgb) {
    std::vector<jpeg_scan_info> scans;
    // A progressive scan may interleave components only for DC (coefficient 0), so the AC
    // coefficients below need scans of one component each.
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k)
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
    return encodeScripted(rgb, scans, [](jpeg_compress_struct&) {});
}

Bytes EncodeScanScript(const RawImage& image, int scans, bool arithmetic) {
    const int components = componentsOf(image.layout);
    const int acScans = scans - 1;
    // Each component needs at least one AC scan to be complete and can have at most 63, one per
    // coefficient. For RGB that allows 4 to 190 scans in all.
    if (acScans < components || acScans > components * 63)
        throw std::invalid_argument("scan count out of range");
    std::vector<jpeg_scan_info> script;
    script.push_back({components, {0, 1, 2, 3}, 0, 0, 0, 0});
    for (int c = 0; c < components; ++c) {
        // This component's share of the AC scans, each a band of coefficients.
        const int bands = acScans / components + (c < acScans % components ? 1 : 0);
        int from = 1;
        for (int b = 0; b < bands; ++b) {
            // Shares the coefficients left among the bands left, and the last band takes what
            // remains. With 6 scans of RGB the components get 2, 2 and 1 bands; two bands are 1 to
            // 31 and 32 to 63, a single one is 1 to 63.
            const int to = b + 1 == bands ? 63 : from + (63 - from + 1) / (bands - b) - 1;
            script.push_back({1, {c, 0, 0, 0}, from, to, 0, 0});
            from = to + 1;
        }
    }
    return encodeScripted(image, script, [&](jpeg_compress_struct& cinfo) {
        if (components == 3)
            jpeg_set_colorspace(&cinfo, JCS_RGB);
        // Set after jpeg_set_colorspace, which turns the marker on for RGB. Without it, RGB is
        // told from YCbCr by the component ids R, G and B that the same call sets.
        cinfo.write_Adobe_marker = components == 4;
        cinfo.arith_code = arithmetic ? TRUE : FALSE;
    });
}

namespace {

// The top h rows of a photo-like picture fullHeight rows high.
RawImage photoLikeRows(int w, int h, int fullHeight, int grain) {
    RawImage image{w, h, PixelLayout::Rgb, {}};
    image.pixels.resize(std::size_t(w) * std::size_t(h) * 3);
    // A fixed seed, drawn on row by row, gives the same pixels on each run, and gives the top rows
    // the same noise whatever h is.
    std::uint32_t noise = 12345;
    std::uint8_t* p = image.pixels.data();
    for (int y = 0; y < h; ++y) {
        // Measured against the full height, so that a strip shows the slow gradient of the whole
        // picture and not all of it squeezed into a few rows.
        const double fy = static_cast<double>(y) / fullHeight;
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            const double blob = std::sin(fx * 17.0) * std::cos(fy * 11.0 + fx * 3.0);
            const double base[3] = {90 + 80 * fy + 40 * blob, 120 + 70 * fx - 30 * blob,
                                    60 + 60 * (1 - fy) + 50 * blob * fx};
            for (const double b : base) {
                // The top six bits, 0 to 63, are scaled to the grain and centred on zero: a grain
                // of 8 adds from -4 to 3.875. Unsigned overflow wraps, as the generator needs.
                noise = noise * 1664525u + 1013904223u;
                const double v =
                    b + static_cast<double>((noise >> 26) * unsigned(grain)) / 64.0 - grain / 2.0;
                *p++ = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return image;
}

} // namespace

RawImage PhotoLike(int w, int h, int grain) {
    return photoLikeRows(w, h, h, grain);
}

namespace {

// The coded data of one scan from at to the next marker other than a restart, cut at the
// restart markers; at is left at that marker.
std::vector<Bytes> restartIntervals(const Bytes& jpeg, std::size_t& at) {
    // Starts with one interval, since the data before the first restart marker belongs to one too.
    std::vector<Bytes> intervals(1);
    while (at + 1 < jpeg.size()) {
        const std::uint8_t b = jpeg[at];
        const std::uint8_t next = jpeg[at + 1];
        if (b == 0xff && next >= 0xd0 && next <= 0xd7) {
            intervals.emplace_back();
            at += 2;
        } else if (b == 0xff && next != 0x00) {
            break;
        } else {
            intervals.back().push_back(b);
            ++at;
        }
    }
    return intervals;
}

} // namespace

// Works because a restart marker resets the coder's state, DC predictions included, and aligns it
// to a byte, so an interval decodes alike wherever it is repeated. A height of 64 repeats the
// band's intervals four times in each scan.
Bytes RealPhoto(int w, int h, const PhotoCoding& coding) {
    constexpr int band = 16;
    if (h % band != 0)
        throw std::invalid_argument("height not a multiple of 16");
    // The band is the top of the picture, so its detail is the whole picture's.
    RawImage strip = photoLikeRows(w, band, h, coding.grain);
    if (coding.grey) {
        // Works in place, as the byte read at 3i + 1 is always ahead of the one written at i.
        for (std::size_t i = 0; i * 3 < strip.pixels.size(); ++i)
            strip.pixels[i] = strip.pixels[i * 3 + 1];
        strip.pixels.resize(strip.pixels.size() / 3);
        strip.layout = PixelLayout::Grey;
    }
    const Bytes one = encodeScripted(strip, {}, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, coding.quality, TRUE);
        if (!coding.subsampleChroma && !coding.grey)
            for (int c = 0; c < 3; ++c)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
        if (coding.progressive)
            jpeg_simple_progression(&cinfo);
        // Counted in MCU rows of each scan: a 4:2:0 interleaved scan has one interval in the band,
        // while a luma-only scan, with rows of 8 pixels, has two.
        cinfo.restart_in_rows = 1;
    });
    // The header, then each scan's rows repeated, the restart markers numbered on.
    const std::size_t firstScan = FindMarker(one, 0xda);
    Bytes out =
        Resized(Bytes(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(firstScan)), w, h);
    std::size_t at = firstScan;
    // Stops at EOI, which has no length to read. Tables between the scans are copied once, and
    // each scan header is followed by its repeated data.
    while (at + 4 <= one.size() && one[at + 1] != 0xd9) {
        const std::size_t end = at + 2 + segmentLength(one, at);
        out.insert(out.end(), one.begin() + static_cast<std::ptrdiff_t>(at),
                   one.begin() + static_cast<std::ptrdiff_t>(end));
        const bool scan = one[at + 1] == 0xda;
        at = end;
        if (!scan)
            continue;
        const std::vector<Bytes> intervals = restartIntervals(one, at);
        // The restart number begins at 0 for each scan and wraps after 7, as decoders expect. No
        // marker goes before the first interval, so n intervals in all take n - 1 markers.
        for (int copy = 0, restart = 0; copy < h / band; ++copy) {
            for (const Bytes& interval : intervals) {
                if (copy > 0 || &interval != &intervals.front()) {
                    out.push_back(0xff);
                    out.push_back(static_cast<std::uint8_t>(0xd0 + restart++ % 8));
                }
                out.insert(out.end(), interval.begin(), interval.end());
            }
        }
    }
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

Bytes Resized(Bytes jpeg, int w, int h) {
    // Any frame header: baseline, extended, progressive, Huffman or arithmetic.
    for (const std::uint8_t sof : {0xc0, 0xc1, 0xc2, 0xc9, 0xca}) {
        const std::size_t at = FindMarker(jpeg, sof);
        if (at == NoMarker)
            continue;
        // After the marker, length and precision byte come the height and then the width, 16 bits
        // each, so neither may exceed 65535.
        jpeg.at(at + 5) = static_cast<std::uint8_t>(h >> 8);
        jpeg.at(at + 6) = static_cast<std::uint8_t>(h);
        jpeg.at(at + 7) = static_cast<std::uint8_t>(w >> 8);
        jpeg.at(at + 8) = static_cast<std::uint8_t>(w);
        return jpeg;
    }
    throw std::runtime_error("no frame header");
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("kvetlor-pictures-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const Bytes& bytes) const {
    auto file = path_ / name;
    WriteBytes(file, bytes);
    return file;
}

// Shared by the gate and its tasks, so that a task still waking after the gate is destroyed has a
// valid lock and condition. The lock guards the flag and both counts.
struct Gate::State {
    mutable std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    int waiting = 0;
    int passed = 0;
};

Gate::Gate()
    : state_(std::make_shared<State>()) {}

Gate::~Gate() {
    open();
}

std::function<void()> Gate::task() const {
    return [state = state_] {
        std::unique_lock hold(state->lock);
        // Counted under the lock, which only wait releases, so a thread seen by waiting() is
        // already blocked at the gate. Once the gate is open a task passes in one hold of the lock
        // and is never seen waiting.
        ++state->waiting;
        state->opened.wait(hold, [&] { return state->open; });
        --state->waiting;
        ++state->passed;
    };
}

void Gate::open() {
    {
        const std::scoped_lock hold(state_->lock);
        state_->open = true;
    }
    // Notifies after the lock is released, so that woken threads need not block on it again.
    state_->opened.notify_all();
}

int Gate::waiting() const {
    const std::scoped_lock hold(state_->lock);
    return state_->waiting;
}

int Gate::passed() const {
    const std::scoped_lock hold(state_->lock);
    return state_->passed;
}

namespace {

std::set<pid_t> ThreadsNow() {
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return threads;
}

// Whether the thread has ended or is ending: gone, or its flags (the ninth field of its stat)
// carry PF_EXITING, which the kernel sets before it wakes a thread joining it.
bool Ended(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return true;
    // The name in parentheses may hold spaces; the fields after it do not.
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return true;
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    unsigned long flags = 0;
    // state, ppid, pgrp, session, tty_nr, tpgid, then flags.
    for (int i = 0; i < 6; ++i)
        fields >> field;
    fields >> flags;
    constexpr unsigned long Exiting = 0x4;
    return (flags & Exiting) != 0;
}

} // namespace

StartedThreads::StartedThreads()
    : before_(ThreadsNow()) {}

// A thread may end between the listing and the look at its stat file; Ended then finds nothing to
// read and it is not counted.
std::size_t StartedThreads::stillRunning() const {
    std::size_t running = 0;
    for (const pid_t thread : ThreadsNow())
        if (!before_.contains(thread) && !Ended(thread))
            ++running;
    return running;
}

PlainDecode PlainLibjpeg(const Bytes& jpeg, unsigned scale, int greyLevels) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header is read, which resets the decoding parameters, and before decompression
    // starts, which fixes the output size from them.
    cinfo.scale_num = scale;
    cinfo.scale_denom = 8;
    if (greyLevels > 0) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = greyLevels;
    }
    jpeg_start_decompress(&cinfo);
    PlainDecode plain{static_cast<int>(cinfo.output_width),
                      static_cast<int>(cinfo.output_height),
                      cinfo.output_components,
                      {}};
    const std::size_t stride = std::size_t(plain.width) * std::size_t(plain.channels);
    plain.samples.resize(stride * std::size_t(plain.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = plain.samples.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Quantised samples are indices into the colour map. They are replaced by grey values before
    // jpeg_finish_decompress, which releases the map.
    if (greyLevels > 0)
        for (std::uint8_t& sample : plain.samples)
            sample = cinfo.colormap[0][sample];
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return plain;
}

} // namespace kvetlor::testing
