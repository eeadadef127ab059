#include "pictures/JpegCodec.h"

#include "pictures/PictureError.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace kvetlor {

namespace {

// Everything that lives across a setjmp is plain data: a longjmp runs no destructors, so nothing
// here may own memory. libjpeg's own pool is released by jpeg_destroy_decompress in ~Decoder.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// The largest marker payload: a 16-bit length that counts itself.
constexpr std::size_t MaxMarkerPayload = 65533;

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool exifFound;
    std::size_t exifSize;
    unsigned char exif[MaxMarkerPayload];
    JDIMENSION rowsDone;
    // The work budget, the work counted so far and the scan it was last counted for; of it, the
    // scans' work as their headers told it beforehand, and the work of the scans started so far.
    std::uint64_t workBudget;
    std::uint64_t work;
    int scanCounted;
    std::uint64_t scansCounted;
    std::uint64_t scansSeen;
    // The grey quantiser's levels, copied out of libjpeg's pool before finishing frees it.
    unsigned char levels[256];
    int levelCount;
    const std::atomic<bool>* stop;
};

void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings and trace messages are not shown to anyone.
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

Session& sessionOf(j_common_ptr cinfo) {
    // cinfo is the first member of Session.
    return *reinterpret_cast<Session*>(cinfo);
}

void fail(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(cinfo);
}

bool multiScan(const jpeg_decompress_struct& cinfo) {
    // What jpeg_has_multiple_scans tells, without a call that could fail outside setjmp.
    return cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
}

// The coefficients one scan reads: its band of each block of each of its components. A file of
// several scans keeps them in whole-image buffers that each scan goes through again, which
// measures as twice the cost of a coefficient of a single-scan file.
std::uint64_t scanWork(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (const jpeg_component_info* c = cinfo.cur_comp_info[i])
            blocks += std::uint64_t{c->width_in_blocks} * c->height_in_blocks;
    const int band = cinfo.Se >= cinfo.Ss ? cinfo.Se - cinfo.Ss + 1 : 1;
    return blocks * static_cast<std::uint64_t>(band) * (multiScan(cinfo) ? 2u : 1u);
}

// Stops a file with so many scans that decoding it would take minutes, and one whose scans
// together overrun the work budget, each as its scan starts: the scans' headers were counted
// before decoding, so this only stops what that count missed. libjpeg calls this at every row
// of input it absorbs.
void progressMonitor(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    if (const std::atomic<bool>* stop = sessionOf(cinfo).stop;
        stop != nullptr && stop->load(std::memory_order_relaxed))
        fail(cinfo, StoppedCode);
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxScans)
        fail(cinfo, JERR_BAD_PROGRESSION);
    Session& s = sessionOf(cinfo);
    if (d->input_scan_number != s.scanCounted) {
        s.scanCounted = d->input_scan_number;
        s.scansSeen += scanWork(*d);
        if (s.scansSeen > s.scansCounted) {
            s.work += s.scansSeen - s.scansCounted;
            s.scansCounted = s.scansSeen;
        }
        if (s.work > s.workBudget)
            fail(cinfo, JERR_IMAGE_TOO_BIG);
    }
}

bool nextByte(j_decompress_ptr cinfo, unsigned char& byte) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
        return false;
    byte = *src->next_input_byte++;
    --src->bytes_in_buffer;
    return true;
}

// APP1: keeps the first Exif block and skips every other one without saving it. libjpeg's own
// marker saving grows its list in quadratic time, which a file with thousands of APP1 markers
// turns into a hang.
boolean readApp1(j_decompress_ptr cinfo) {
    unsigned char high = 0;
    unsigned char low = 0;
    // The memory source never suspends; a short file gets a fake end marker instead.
    if (!nextByte(cinfo, high) || !nextByte(cinfo, low))
        fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_CANT_SUSPEND);
    const long length = (high << 8 | low) - 2;
    if (length <= 0)
        return TRUE;
    Session& s = sessionOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (s.exifFound) {
        (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(length)) {
        jpeg_source_mgr* src = cinfo->src;
        if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
            fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_CANT_SUSPEND);
        const std::size_t n =
            std::min(src->bytes_in_buffer, static_cast<std::size_t>(length) - got);
        std::memcpy(s.exif + got, src->next_input_byte, n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        got += n;
    }
    if (got >= 6 && std::memcmp(s.exif, "Exif\0\0", 6) == 0) {
        s.exifFound = true;
        s.exifSize = got;
    }
    return TRUE;
}

// Reads the header. Returns 0, or libjpeg's message code when it stopped at an error.
int readHeaderGuarded(Session& s, const unsigned char* data, unsigned long size) {
    if (setjmp(s.err.jump))
        return s.err.pub.msg_code;
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, data, size);
    jpeg_set_marker_processor(&s.cinfo, JPEG_APP0 + 1, readApp1);
    jpeg_read_header(&s.cinfo, TRUE);
    return 0;
}

// The value of each of libjpeg's grey levels: what its one-pass quantiser makes of
// GreyLevels levels.
constexpr std::uint8_t GreyLevel(int index) {
    return static_cast<std::uint8_t>((index * 255 + (GreyLevels - 1) / 2) / (GreyLevels - 1));
}

// Which part of a reduction is made: the whole shrinks sw × sh samples to tw × th, and of it the
// source columns and rows from sx, sy on come in, and the output columns and rows of
// [tx, tx + tcols) × [ty, ty + trows) go out. The whole image is the window from 0 of every pixel.
struct ReduceWindow {
    int sw = 0;
    int sh = 0;
    int tw = 0;
    int th = 0;
    int sx = 0;
    int sy = 0;
    int scols = 0;
    int tx = 0;
    int ty = 0;
    int tcols = 0;
    int trows = 0;

    static ReduceWindow Whole(int sw, int sh, int tw, int th) {
        return {sw, sh, tw, th, 0, 0, sw, 0, 0, tw, th};
    }
};

// Shrinks rows of sw samples to tw and sh rows to th, each output pixel the mean of the source
// area under it, partly covered pixels weighted by how much of them it covers. Rows come one at
// a time and each output row is written as soon as its area is complete, so only two rows of
// sums are held. Integer arithmetic throughout: a source pixel spans tw units across and th down,
// an output pixel sw by sh of them, so every weight is a whole number. Of a window, what source
// pixels give to output pixels outside it is dropped.
class AreaReducer {
public:
    AreaReducer(const ReduceWindow& w, int channels, bool greyLevels, std::uint8_t* out,
                std::size_t outStride)
        : sw_(static_cast<std::uint32_t>(w.sw))
        , sh_(static_cast<std::uint32_t>(w.sh))
        , tw_(static_cast<std::uint32_t>(w.tw))
        , th_(static_cast<std::uint32_t>(w.th))
        , sy_(static_cast<std::uint32_t>(w.sy))
        , ty_(static_cast<std::uint32_t>(w.ty))
        , trows_(static_cast<std::uint32_t>(w.trows))
        , channels_(static_cast<std::size_t>(channels))
        , greyLevels_(greyLevels)
        , out_(out)
        , outStride_(outStride)
        , column_(static_cast<std::size_t>(w.scols))
        , weight_(static_cast<std::size_t>(w.scols))
        , rowSums_((static_cast<std::size_t>(w.tcols) + 3) * channels_)
        , current_(static_cast<std::size_t>(w.tcols) * channels_)
        , next_(static_cast<std::size_t>(w.tcols) * channels_) {
        // Slot 0 gathers what belongs left of the window, the slots after tcols what belongs
        // right of it; neither is written out.
        const auto tx = static_cast<std::int64_t>(w.tx);
        const auto last = static_cast<std::int64_t>(w.tcols) + 1;
        for (std::size_t x = 0; x < column_.size(); ++x) {
            const std::uint64_t start = (static_cast<std::uint64_t>(w.sx) + x) * tw_;
            const std::uint64_t j = start / sw_;
            const std::uint64_t boundary = (j + 1) * sw_;
            const std::int64_t slot =
                std::clamp<std::int64_t>(static_cast<std::int64_t>(j) - tx + 1, 0, last);
            column_[x] = static_cast<std::uint32_t>(slot);
            weight_[x] = static_cast<std::uint32_t>(std::min<std::uint64_t>(tw_, boundary - start));
        }
    }

    // The next source row, scols × channels samples.
    void push(const std::uint8_t* row) {
        const std::uint64_t y = std::uint64_t{sy_} + rowsIn_++;
        if (outRow_ >= trows_)
            return;
        std::fill(rowSums_.begin(), rowSums_.end(), 0u);
        for (std::size_t x = 0; x < column_.size(); ++x) {
            const std::size_t at = column_[x] * channels_;
            const std::uint32_t w = weight_[x];
            const std::uint32_t rest = tw_ - w;
            for (std::size_t c = 0; c < channels_; ++c) {
                const std::uint32_t v = row[x * channels_ + c];
                rowSums_[at + c] += v * w;
                rowSums_[at + channels_ + c] += v * rest;
            }
        }
        const std::uint64_t top = std::uint64_t{ty_} * sh_;
        const std::uint64_t end = (y + 1) * th_;
        if (end <= top)
            return;
        const std::uint64_t start = std::max(y * th_, top);
        const std::uint64_t boundary = (std::uint64_t{ty_} + outRow_ + 1) * sh_;
        if (end <= boundary) {
            add(current_, end - start);
            if (end == boundary)
                emit();
            return;
        }
        add(current_, boundary - start);
        add(next_, end - boundary);
        emit();
    }

    std::uint32_t rowsIn() const { return rowsIn_; }

private:
    void add(std::vector<std::uint64_t>& sums, std::uint64_t weight) const {
        for (std::size_t i = 0; i < sums.size(); ++i)
            sums[i] += rowSums_[i + channels_] * weight;
    }

    void emit() {
        const std::uint64_t total = std::uint64_t{sw_} * sh_;
        std::uint8_t* out = out_ + outRow_ * outStride_;
        for (std::size_t i = 0; i < current_.size(); ++i) {
            const auto mean = static_cast<std::uint32_t>((current_[i] + total / 2) / total);
            // A grey image holds the index of the nearest of libjpeg's levels.
            out[i] = static_cast<std::uint8_t>(greyLevels_ ? (mean * (GreyLevels - 1) + 127) / 255
                                                           : mean);
        }
        ++outRow_;
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), 0u);
    }

    std::uint32_t sw_;
    std::uint32_t sh_;
    std::uint32_t tw_;
    std::uint32_t th_;
    std::uint32_t sy_;
    std::uint32_t ty_;
    std::uint32_t trows_;
    std::size_t channels_;
    bool greyLevels_;
    std::uint8_t* out_;
    std::size_t outStride_;
    // Each source column's first output slot and the units it gives it; the rest of its tw
    // units go to the next slot.
    std::vector<std::uint32_t> column_;
    std::vector<std::uint32_t> weight_;
    // One source row summed across, by slot.
    std::vector<std::uint32_t> rowSums_;
    // The output row being summed and the one after it.
    std::vector<std::uint64_t> current_;
    std::vector<std::uint64_t> next_;
    std::uint32_t rowsIn_ = 0;
    std::size_t outRow_ = 0;
};

// Where decoded rows go: out rows of outStride bytes, or, for CMYK, through one scratch row; or,
// when reducer is set, through a band of rows into the reducer.
struct Target {
    unsigned char* out;
    std::size_t outStride;
    unsigned char* cmykRow;
    bool invertedCmyk;
    AreaReducer* reducer;
    // BandRows rows of libjpeg's output, and one RGB row for CMYK converted.
    unsigned char* band;
    std::size_t bandStride;
    unsigned char* rgbRow;
};

constexpr JDIMENSION BandRows = 16;

void cmykToRgb(const unsigned char* cmyk, unsigned char* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // Adobe files store the inks inverted (255 = no ink), the others as plain amounts.
        const unsigned c = inverted ? cmyk[0] : 255u - cmyk[0];
        const unsigned m = inverted ? cmyk[1] : 255u - cmyk[1];
        const unsigned y = inverted ? cmyk[2] : 255u - cmyk[2];
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        rgb[0] = static_cast<unsigned char>((c * k + 127) / 255);
        rgb[1] = static_cast<unsigned char>((m * k + 127) / 255);
        rgb[2] = static_cast<unsigned char>((y * k + 127) / 255);
    }
}

// Starts decompressing after readHeaderGuarded and the caller's settings; a file of several
// scans is absorbed whole here. Returns 0 or the message code.
int startGuarded(Session& s) {
    if (setjmp(s.err.jump))
        return s.err.pub.msg_code;
    jpeg_start_decompress(&s.cinfo);
    if (s.cinfo.quantize_colors && s.cinfo.colormap) {
        s.levelCount = std::min(s.cinfo.actual_number_of_colors, 256);
        std::memcpy(s.levels, s.cinfo.colormap[0], static_cast<std::size_t>(s.levelCount));
    }
    return 0;
}

// The output size at scale/8 of the header's settings. Returns 0 or the message code.
int outputSizeGuarded(Session& s, unsigned scale, PixelSize& size) {
    if (setjmp(s.err.jump))
        return s.err.pub.msg_code;
    s.cinfo.scale_num = scale;
    s.cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&s.cinfo);
    size = {static_cast<int>(s.cinfo.output_width), static_cast<int>(s.cinfo.output_height)};
    return 0;
}

// Reads the rows after startGuarded. Returns 0 or the message code.
int readRowsGuarded(Session& s, const Target& t) {
    if (setjmp(s.err.jump))
        return s.err.pub.msg_code;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JDIMENSION got = 0;
        if (t.reducer) {
            JSAMPROW rows[BandRows];
            const JDIMENSION wanted =
                std::min<JDIMENSION>(BandRows, s.cinfo.output_height - s.cinfo.output_scanline);
            for (JDIMENSION i = 0; i < wanted; ++i)
                rows[i] = t.band + i * t.bandStride;
            got = jpeg_read_scanlines(&s.cinfo, rows, wanted);
            for (JDIMENSION i = 0; i < got; ++i) {
                if (t.rgbRow) {
                    cmykToRgb(rows[i], t.rgbRow, s.cinfo.output_width, t.invertedCmyk);
                    t.reducer->push(t.rgbRow);
                } else {
                    t.reducer->push(rows[i]);
                }
            }
        } else if (t.cmykRow) {
            JSAMPROW row = t.cmykRow;
            got = jpeg_read_scanlines(&s.cinfo, &row, 1);
            if (got == 1)
                cmykToRgb(t.cmykRow, t.out + s.rowsDone * t.outStride, s.cinfo.output_width,
                          t.invertedCmyk);
        } else {
            JSAMPROW rows[16];
            const JDIMENSION wanted =
                std::min<JDIMENSION>(16, s.cinfo.output_height - s.cinfo.output_scanline);
            for (JDIMENSION i = 0; i < wanted; ++i)
                rows[i] = t.out + (s.rowsDone + i) * t.outStride;
            got = jpeg_read_scanlines(&s.cinfo, rows, wanted);
        }
        // Only a suspending source returns no rows; ours never suspends, but a loop that
        // cannot end must not be possible.
        if (got == 0)
            return 0;
        s.rowsDone += got;
    }
    jpeg_finish_decompress(&s.cinfo);
    return 0;
}

// Narrows the rows libjpeg gives after startGuarded to at least the columns [x, x + width),
// widened to its block boundaries; x and width come back as they are now. Returns 0 or the code.
int cropGuarded(Session& s, JDIMENSION& x, JDIMENSION& width) {
    if (setjmp(s.err.jump))
        return s.err.pub.msg_code;
    jpeg_crop_scanline(&s.cinfo, &x, &width);
    return 0;
}

// The rows of a region after cropGuarded: skips to row skipTo without transforming, then reads up
// to row end and hands the rows from row first on to the reducer, each from column column of the
// cropped row. Returns 0 or the message code.
//
// libjpeg's skip leaves the rows after it wrong at a reduced scale when it starts or ends inside
// a row of blocks (blockRows output rows), so every piece skipped is whole rows of blocks.
int readRegionGuarded(Session& s, const Target& t, JDIMENSION skipTo, JDIMENSION first,
                      JDIMENSION end, std::size_t column, JDIMENSION blockRows) {
    if (setjmp(s.err.jump))
        return s.err.pub.msg_code;
    // In pieces, so that a stop is seen within a few rows: skipping calls no progress monitor.
    const JDIMENSION piece = std::max<JDIMENSION>(64 / blockRows, 1) * blockRows;
    while (s.cinfo.output_scanline < skipTo) {
        if (s.stop != nullptr && s.stop->load(std::memory_order_relaxed))
            fail(reinterpret_cast<j_common_ptr>(&s.cinfo), StoppedCode);
        const JDIMENSION n = std::min(piece, skipTo - s.cinfo.output_scanline);
        if (jpeg_skip_scanlines(&s.cinfo, n) == 0)
            return 0;
    }
    const std::size_t rgbColumn = column * 3;
    const std::size_t rowColumn = column * static_cast<std::size_t>(s.cinfo.output_components);
    while (s.cinfo.output_scanline < end) {
        JSAMPROW rows[BandRows];
        const JDIMENSION at = s.cinfo.output_scanline;
        const JDIMENSION wanted = std::min<JDIMENSION>(BandRows, end - at);
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = t.band + i * t.bandStride;
        const JDIMENSION got = jpeg_read_scanlines(&s.cinfo, rows, wanted);
        for (JDIMENSION i = 0; i < got; ++i) {
            if (at + i < first)
                continue;
            if (t.rgbRow) {
                cmykToRgb(rows[i], t.rgbRow, s.cinfo.output_width, t.invertedCmyk);
                t.reducer->push(t.rgbRow + rgbColumn);
            } else {
                t.reducer->push(rows[i] + rowColumn);
            }
        }
        if (got == 0)
            return 0;
        s.rowsDone += got;
    }
    return 0;
}

// Owns a Session and tears libjpeg down on every path.
class Decoder {
public:
    Decoder()
        : s_(std::make_unique<Session>()) {
        Session& s = *s_;
        std::memset(&s.cinfo, 0, sizeof s.cinfo);
        s.cinfo.err = jpeg_std_error(&s.err.pub);
        s.err.pub.error_exit = errorExit;
        s.err.pub.emit_message = emitMessage;
        s.err.pub.output_message = outputMessage;
        s.progress = jpeg_progress_mgr{};
        s.progress.progress_monitor = progressMonitor;
        s.exifFound = false;
        s.exifSize = 0;
        s.rowsDone = 0;
        s.workBudget = 0;
        s.work = 0;
        s.scanCounted = 0;
        s.scansCounted = 0;
        s.scansSeen = 0;
        s.stop = nullptr;
        s.levelCount = 0;
    }
    ~Decoder() { jpeg_destroy_decompress(&s_->cinfo); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    Session& session() { return *s_; }

private:
    std::unique_ptr<Session> s_;
};

std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

bool tooLarge(const jpeg_decompress_struct& cinfo) {
    return std::uint64_t{cinfo.image_width} * cinfo.image_height > MaxPixels;
}

J_DITHER_MODE ditherMode(GreyDither dither) {
    switch (dither) {
    case GreyDither::None:
        return JDITHER_NONE;
    case GreyDither::Ordered:
        return JDITHER_ORDERED;
    case GreyDither::FloydSteinberg:
        return JDITHER_FS;
    }
    return JDITHER_ORDERED;
}

std::uint64_t roundUp(std::uint64_t n, std::uint64_t step) {
    return step == 0 ? n : (n + step - 1) / step * step;
}

// The work of a scan whose header is at the start of header (after its length) and holds size
// bytes: as scanWork, from the components it names. Nothing for a header libjpeg would reject
// anyway.
std::uint64_t scanHeaderWork(const jpeg_decompress_struct& cinfo, const std::uint8_t* header,
                             std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t count = header[0];
    if (size < 1 + 2 * count + 3)
        return 0;
    std::uint64_t blocks = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < cinfo.num_components; ++c)
            if (cinfo.comp_info[c].component_id == header[1 + 2 * i])
                blocks += std::uint64_t{cinfo.comp_info[c].width_in_blocks} *
                          cinfo.comp_info[c].height_in_blocks;
    const int ss = header[1 + 2 * count];
    const int se = header[2 + 2 * count];
    const int band = se >= ss ? se - ss + 1 : 1;
    return blocks * static_cast<std::uint64_t>(band) * (multiScan(cinfo) ? 2u : 1u);
}

struct LaterScans {
    int count = 0;
    std::uint64_t work = 0;
};

// The scans after the first, from their headers, before any of them is decoded: the markers are
// walked from where the header ended, skipping the coded data between them (in which a 0xFF is
// followed by 0 or a restart marker). Linear in the file's size.
LaterScans laterScans(const jpeg_decompress_struct& cinfo, const std::uint8_t* data,
                      std::size_t size) {
    LaterScans later;
    std::size_t at = size - cinfo.src->bytes_in_buffer;
    while (at + 1 < size) {
        const void* next = std::memchr(data + at, 0xff, size - at - 1);
        if (next == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
        const std::uint8_t m = data[at + 1];
        if (m == 0xff) {
            ++at;
            continue;
        }
        if (m == 0x00 || (m >= JPEG_RST0 && m <= JPEG_RST0 + 7) || m == 0x01) {
            at += 2;
            continue;
        }
        if (m == JPEG_EOI || at + 4 > size)
            break;
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        if (m == 0xda) {
            ++later.count;
            const std::size_t payload = std::min(length < 2 ? 0 : length - 2, size - at - 4);
            later.work += scanHeaderWork(cinfo, data + at + 4, payload);
        }
        at += 2 + length;
    }
    return later;
}

// What the header in cinfo tells of the cost of decoding, with our output settings.
CostBasis basisOf(j_decompress_ptr cinfo) {
    CostBasis basis;
    basis.width = static_cast<int>(cinfo->image_width);
    basis.height = static_cast<int>(cinfo->image_height);
    const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    basis.channels = grey ? 1 : 3;
    basis.outputChannels = grey ? 1 : cmyk ? 4 : 3;
    std::uint64_t paddedBlocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        basis.blocks += std::uint64_t{c.width_in_blocks} * c.height_in_blocks;
        // libjpeg pads each component's coefficient array to whole sampling units.
        paddedBlocks += roundUp(c.width_in_blocks, static_cast<std::uint64_t>(c.h_samp_factor)) *
                        roundUp(c.height_in_blocks, static_cast<std::uint64_t>(c.v_samp_factor));
    }
    if (multiScan(*cinfo))
        basis.coefficientBytes = paddedBlocks * sizeof(JBLOCK);
    basis.scansWork = scanWork(*cinfo);
    basis.scans = 1;
    return basis;
}

// Reads the header into the decoder, throwing PictureError on any refusal.
CostBasis readHeader(Decoder& decoder, const std::uint8_t* data, std::size_t size) {
    Session& s = decoder.session();
    if (const int code = readHeaderGuarded(s, data, static_cast<unsigned long>(size)))
        throw PictureError(jpegError(code));
    if (tooLarge(s.cinfo))
        throw PictureError(jpegError(JERR_IMAGE_TOO_BIG));
    CostBasis basis = basisOf(&s.cinfo);
    const LaterScans later = laterScans(s.cinfo, data, size);
    basis.scans += later.count;
    basis.scansWork += later.work;
    if (basis.scans > MaxScans)
        throw PictureError(jpegError(JERR_BAD_PROGRESSION));
    return basis;
}

// Checks the cost of decoding the header read from size bytes for wanted (as stored) against the
// budget, and sets the work budget the scans are held to. Nothing large is allocated before this.
DecodeCost admitCost(Session& s, const CostBasis& basis, std::size_t size, const DecodeCost& cost,
                     const DecodeBudget& budget) {
    if (!FitsBudget(cost, budget) ||
        basis.at({1, 1}).work / std::max<std::size_t>(size, 1) > budget.workPerByte)
        throw PictureError(jpegError(JERR_IMAGE_TOO_BIG));
    s.workBudget = budget.work;
    s.work = cost.work;
    s.scanCounted = s.cinfo.input_scan_number;
    s.scansCounted = basis.scansWork;
    s.scansSeen = scanWork(s.cinfo);
    return cost;
}

DecodeCost admit(Session& s, const CostBasis& basis, std::size_t size, PixelSize wanted,
                 const DecodeBudget& budget) {
    return admitCost(s, basis, size, basis.at(wanted), budget);
}

static_assert(JpegOutOfMemory == JERR_OUT_OF_MEMORY);

} // namespace

unsigned CostBasis::ScaleFor(int width, int height, PixelSize wanted) {
    // libjpeg's output size at scale/8: the size times the scale, rounded up.
    const auto scaled = [](int size, unsigned scale) {
        return (std::uint64_t(size) * scale + 7) / 8;
    };
    unsigned scale = 1;
    while (scale < 8 && (scaled(width, scale) < std::uint64_t(wanted.width) ||
                         scaled(height, scale) < std::uint64_t(wanted.height)))
        ++scale;
    return scale;
}

DecodeCost CostBasis::at(PixelSize wanted) const {
    if (wanted.empty())
        wanted = {width, height};
    wanted = {std::min(wanted.width, width), std::min(wanted.height, height)};
    const unsigned scale = ScaleFor(width, height, wanted);
    const std::uint64_t decodedWidth = (std::uint64_t(width) * scale + 7) / 8;
    const std::uint64_t decodedHeight = (std::uint64_t(height) * scale + 7) / 8;
    DecodeCost cost;
    cost.imageBytes = std::uint64_t(wanted.width) * std::uint64_t(wanted.height) *
                      static_cast<std::uint64_t>(channels);
    cost.scratchBytes = coefficientBytes;
    if (decodedWidth != std::uint64_t(wanted.width) ||
        decodedHeight != std::uint64_t(wanted.height)) {
        // The band of rows read at a time, and the reducer's tables and two rows of sums.
        cost.scratchBytes +=
            decodedWidth * static_cast<std::uint64_t>(outputChannels) * 16 + decodedWidth * 8 +
            std::uint64_t(wanted.width) * static_cast<std::uint64_t>(channels) * 20;
    }
    // The scans, then the inverse transform and colour conversion of every sample: a block
    // gives scale × scale of them.
    cost.work = scansWork + blocks * scale * scale;
    return cost;
}

DecodeCost CostBasis::region(PixelSize whole, PixelSize part) const {
    DecodeCost cost = at(whole);
    const unsigned scale = ScaleFor(width, height, whole);
    const std::uint64_t decodedWidth = (std::uint64_t(width) * scale + 7) / 8;
    const std::uint64_t partArea = std::uint64_t(part.width) * std::uint64_t(part.height);
    const std::uint64_t wholeArea =
        std::max<std::uint64_t>(std::uint64_t(whole.width) * std::uint64_t(whole.height), 1);
    cost.imageBytes = partArea * static_cast<std::uint64_t>(channels);
    // A band of cropped rows, no wider than the decode, and the reducer's tables and sums.
    cost.scratchBytes =
        coefficientBytes + decodedWidth * static_cast<std::uint64_t>(outputChannels) * 16 +
        decodedWidth * 8 + std::uint64_t(part.width) * static_cast<std::uint64_t>(channels) * 20;
    // Every scan is read up to the part's last row; only the part's samples are transformed.
    const std::uint64_t samples = cost.work - scansWork;
    cost.work = scansWork + (samples / wholeArea) * partArea +
                ((samples % wholeArea) * partArea + wholeArea - 1) / wholeArea;
    return cost;
}

DecodeCost JpegHeader::costFor(PixelSize shown) const {
    if (orientation >= 5)
        std::swap(shown.width, shown.height);
    return basis.at(shown);
}

DecodeCost Combine(const DecodeCost& a, const DecodeCost& b) {
    return {a.imageBytes + b.imageBytes, std::max(a.scratchBytes, b.scratchBytes), a.work + b.work,
            a.fileBytes + b.fileBytes};
}

bool FitsBudget(const DecodeCost& cost, const DecodeBudget& budget) {
    return cost.peakBytes() <= budget.bytes && cost.work <= budget.work;
}

void AdmitToQuestion(DecodeCost& question, const DecodeCost& picture, const DecodeBudget& budget) {
    const DecodeCost with = Combine(question, picture);
    if (!FitsBudget(with, budget))
        throw PictureError(jpegError(JERR_IMAGE_TOO_BIG));
    question = with;
}

int ExifOrientation(const std::uint8_t* block, std::size_t size) {
    constexpr std::size_t tiff = 6; // after "Exif\0\0"
    if (size < tiff + 8 || std::memcmp(block, "Exif\0\0", 6) != 0)
        return 1;
    const std::uint8_t* t = block + tiff;
    const std::size_t n = size - tiff;
    bool little = false;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (!(t[0] == 'M' && t[1] == 'M'))
        return 1;
    auto u16 = [&](std::size_t at) -> unsigned {
        return little ? (t[at] | t[at + 1] << 8) : (t[at] << 8 | t[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? (std::uint32_t{u16(at + 2)} << 16 | u16(at))
                      : (std::uint32_t{u16(at)} << 16 | u16(at + 2));
    };
    if (u16(2) != 42)
        return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd > n - 2 || ifd < 8)
        return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + std::size_t{i} * 12;
        if (e + 12 > n)
            return 1;
        // Tag 0x0112, type SHORT, one value, stored in the first half of the value field.
        if (u16(e) == 0x0112) {
            if (u16(e + 2) != 3 || u32(e + 4) != 1)
                return 1;
            const unsigned value = u16(e + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

JpegHeader ReadJpegHeader(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget) {
    Decoder decoder;
    JpegHeader header;
    header.basis = readHeader(decoder, data, size);
    // The least any decode of it needs: one pixel.
    admit(decoder.session(), header.basis, size, {1, 1}, budget);
    header.cost = header.basis.at({});
    const Session& s = decoder.session();
    header.width = static_cast<int>(s.cinfo.image_width);
    header.height = static_cast<int>(s.cinfo.image_height);
    header.greyscale = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (s.exifFound)
        header.orientation = ExifOrientation(s.exif, s.exifSize);
    return header;
}

namespace {

// libjpeg's defaults already are the accurate integer transform, smooth upsampling and block
// smoothing; only the output colour space and the grey quantisation are ours. Returns the
// samples per pixel of libjpeg's output rows.
int chooseOutput(Session& s, DecodedImage& image, GreyDither dither, Target& target) {
    image.greyscale = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (image.greyscale) {
        s.cinfo.out_color_space = JCS_GRAYSCALE;
        s.cinfo.quantize_colors = TRUE;
        s.cinfo.desired_number_of_colors = GreyLevels;
        s.cinfo.dither_mode = ditherMode(dither);
        return 1;
    }
    if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) {
        s.cinfo.out_color_space = JCS_CMYK;
        target.invertedCmyk = s.cinfo.saw_Adobe_marker;
        return 4;
    }
    s.cinfo.out_color_space = JCS_RGB;
    return 3;
}

// The smallest scale that still gives every pixel wanted, and the size it decodes at. Returns 0
// or the message code.
int pickScale(Session& s, PixelSize wanted, PixelSize& decoded) {
    for (unsigned scale = 1; scale <= 8; ++scale) {
        if (const int code = outputSizeGuarded(s, scale, decoded))
            return code;
        if (decoded.width >= wanted.width && decoded.height >= wanted.height)
            break;
    }
    return 0;
}

DecodeResult decode(const std::uint8_t* data, std::size_t size, GreyDither dither, ImagePool* pool,
                    const DecodeBudget& budget, PixelSize shown, const std::atomic<bool>* stop) {
    DecodeResult result;
    Decoder decoder;
    Session& s = decoder.session();
    s.stop = stop;
    auto image = std::make_unique<DecodedImage>();
    PixelSize wanted;
    try {
        const CostBasis basis = readHeader(decoder, data, size);
        const int fullWidth = static_cast<int>(s.cinfo.image_width);
        const int fullHeight = static_cast<int>(s.cinfo.image_height);
        image->orientation = s.exifFound ? ExifOrientation(s.exif, s.exifSize) : 1;
        // The size wanted as stored in the file, never more than the file has.
        if (image->transposed())
            std::swap(shown.width, shown.height);
        wanted = shown.empty() ? PixelSize{fullWidth, fullHeight}
                               : PixelSize{std::min(shown.width, fullWidth),
                                           std::min(shown.height, fullHeight)};
        admit(s, basis, size, wanted, budget);
    } catch (const PictureError& e) {
        result.error = e.what();
        return result;
    }
    Target target{};
    std::unique_ptr<std::uint8_t[]> cmykRow;
    const int outChannels = chooseOutput(s, *image, dither, target);
    PixelSize decoded;
    if (const int code = pickScale(s, wanted, decoded)) {
        result.error = jpegError(code);
        return result;
    }
    const bool reduce = decoded != wanted;
    image->width = wanted.width;
    image->height = wanted.height;
    std::unique_ptr<std::uint8_t[]> band;
    std::unique_ptr<std::uint8_t[]> rgbRow;
    if (reduce) {
        // Averaged grey values are put on libjpeg's levels afterwards; a dither would only add
        // noise to a mean.
        s.cinfo.quantize_colors = FALSE;
        target.bandStride =
            static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(outChannels);
        band = std::make_unique_for_overwrite<std::uint8_t[]>(target.bandStride * BandRows);
        target.band = band.get();
        if (outChannels == 4) {
            rgbRow = std::make_unique_for_overwrite<std::uint8_t[]>(
                static_cast<std::size_t>(decoded.width) * 3);
            target.rgbRow = rgbRow.get();
        }
    } else if (outChannels == 4) {
        cmykRow = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(decoded.width) * 4);
        target.cmykRow = cmykRow.get();
    }
    // The scans of a multi-scan file are absorbed before the image is allocated, so one that
    // overruns the budget there never allocates it.
    if (const int code = startGuarded(s)) {
        result.error = jpegError(code);
        return result;
    }
    const std::size_t bytes = image->stride() * static_cast<std::size_t>(image->height);
    image->pixels = pool ? pool->acquire(bytes) : PixelBuffer(bytes);
    target.out = image->pixels.get();
    target.outStride = image->stride();
    std::optional<AreaReducer> reducer;
    if (reduce) {
        reducer.emplace(
            ReduceWindow::Whole(decoded.width, decoded.height, wanted.width, wanted.height),
            image->channels(), image->greyscale, target.out, target.outStride);
        target.reducer = &*reducer;
    }

    if (const int code = readRowsGuarded(s, target)) {
        result.error = jpegError(code);
        if (code == StoppedCode)
            return result;
        if (s.rowsDone == 0 || (image->greyscale && !reduce && s.levelCount == 0))
            return result;
    }
    if (image->greyscale && reduce) {
        image->palette.resize(GreyLevels);
        for (int i = 0; i < GreyLevels; ++i)
            image->palette[static_cast<std::size_t>(i)] = GreyLevel(i);
    } else if (image->greyscale) {
        image->palette.assign(s.levels, s.levels + s.levelCount);
    }
    if (reducer) {
        // What a fault left undecoded is averaged in as mid grey, as libjpeg fills data that
        // ends early.
        std::fill(target.band, target.band + target.bandStride, std::uint8_t{128});
        while (reducer->rowsIn() < static_cast<std::uint32_t>(decoded.height))
            reducer->push(target.band);
    } else if (s.rowsDone < s.cinfo.output_height) {
        // What a fault left undecoded shows as mid grey, as libjpeg fills data that ends early.
        std::uint8_t grey = 128;
        if (image->greyscale) {
            const auto nearest =
                std::min_element(image->palette.begin(), image->palette.end(), [](int a, int b) {
                    return std::abs(a - 128) < std::abs(b - 128);
                });
            grey = static_cast<std::uint8_t>(nearest - image->palette.begin());
        }
        std::fill(image->pixels.get() + s.rowsDone * image->stride(),
                  image->pixels.get() + image->height * image->stride(), grey);
    }
    result.image = std::move(image);
    result.work = s.work;
    return result;
}

// The source pixels [first, end) of a reduction from source to target that the target pixels
// [from, from + count) are made of.
std::pair<JDIMENSION, JDIMENSION> sourceSpan(int from, int count, int source, int target) {
    const auto s = static_cast<std::uint64_t>(source);
    const auto t = static_cast<std::uint64_t>(target);
    const std::uint64_t first = static_cast<std::uint64_t>(from) * s / t;
    const std::uint64_t end = (static_cast<std::uint64_t>(from + count) * s + t - 1) / t;
    return {static_cast<JDIMENSION>(first), static_cast<JDIMENSION>(std::min(end, s))};
}

DecodeResult decodeRegion(const std::uint8_t* data, std::size_t size, PixelSize whole,
                          PictureRect region, ImagePool* pool, const DecodeBudget& budget,
                          const std::atomic<bool>* stop) {
    DecodeResult result;
    Decoder decoder;
    Session& s = decoder.session();
    s.stop = stop;
    auto image = std::make_unique<DecodedImage>();
    PixelSize wanted;
    PictureRect part;
    try {
        const CostBasis basis = readHeader(decoder, data, size);
        image->orientation = s.exifFound ? ExifOrientation(s.exif, s.exifSize) : 1;
        const bool turned = image->transposed();
        // The whole as stored, never more than the file has, and as shown.
        wanted = {std::min(turned ? whole.height : whole.width, basis.width),
                  std::min(turned ? whole.width : whole.height, basis.height)};
        const PixelSize shown = turned ? PixelSize{wanted.height, wanted.width} : wanted;
        // The region clipped to the image shown, then as stored.
        const int left = std::max(region.x, 0);
        const int top = std::max(region.y, 0);
        const int right = std::min(region.x + region.w, shown.width);
        const int bottom = std::min(region.y + region.h, shown.height);
        if (right <= left || bottom <= top)
            return result;
        part = StoredRect(image->orientation, {left, top, right - left, bottom - top}, shown);
        admitCost(s, basis, size, basis.region(wanted, {part.w, part.h}), budget);
    } catch (const PictureError& e) {
        result.error = e.what();
        return result;
    }
    Target target{};
    const int outChannels = chooseOutput(s, *image, DefaultGreyDither, target);
    // Means are put on the grey levels afterwards; libjpeg cannot skip rows while quantising.
    s.cinfo.quantize_colors = FALSE;
    PixelSize decoded;
    if (const int code = pickScale(s, wanted, decoded)) {
        result.error = jpegError(code);
        return result;
    }
    if (const int code = startGuarded(s)) {
        result.error = jpegError(code);
        return result;
    }
    // What the part is made of at the decoded scale, with a margin of a block row or column of
    // the largest sampling each way, so that the smooth upsampling at the crop's and the skip's
    // edges never reaches it.
    constexpr JDIMENSION Margin = 16;
    const auto [columnFirst, columnEnd] = sourceSpan(part.x, part.w, decoded.width, wanted.width);
    const auto [rowFirst, rowEnd] = sourceSpan(part.y, part.h, decoded.height, wanted.height);
    JDIMENSION cropX = columnFirst > Margin ? columnFirst - Margin : 0;
    JDIMENSION cropWidth =
        std::min<JDIMENSION>(columnEnd + Margin, static_cast<JDIMENSION>(decoded.width)) - cropX;
    if (const int code = cropGuarded(s, cropX, cropWidth)) {
        result.error = jpegError(code);
        return result;
    }
    image->width = part.w;
    image->height = part.h;
    target.bandStride =
        static_cast<std::size_t>(s.cinfo.output_width) * static_cast<std::size_t>(outChannels);
    const auto band = std::make_unique_for_overwrite<std::uint8_t[]>(target.bandStride * BandRows);
    target.band = band.get();
    std::unique_ptr<std::uint8_t[]> rgbRow;
    if (outChannels == 4) {
        rgbRow = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(s.cinfo.output_width) * 3);
        target.rgbRow = rgbRow.get();
    }
    const std::size_t bytes = image->stride() * static_cast<std::size_t>(image->height);
    image->pixels = pool ? pool->acquire(bytes) : PixelBuffer(bytes);
    ReduceWindow window{decoded.width,
                        decoded.height,
                        wanted.width,
                        wanted.height,
                        static_cast<int>(columnFirst),
                        static_cast<int>(rowFirst),
                        static_cast<int>(columnEnd - columnFirst),
                        part.x,
                        part.y,
                        part.w,
                        part.h};
    AreaReducer reducer(window, image->channels(), image->greyscale, image->pixels.get(),
                        image->stride());
    target.reducer = &reducer;
    const auto blockRows = static_cast<JDIMENSION>(
        std::max(s.cinfo.max_v_samp_factor * s.cinfo.min_DCT_scaled_size, 1));
    const JDIMENSION skipTo = rowFirst > Margin ? (rowFirst - Margin) / blockRows * blockRows : 0;
    if (const int code = readRegionGuarded(s, target, skipTo, rowFirst, rowEnd, columnFirst - cropX,
                                           blockRows)) {
        result.error = jpegError(code);
        return result;
    }
    // Rows a short file never gave come out as the mid grey libjpeg fills it with.
    std::fill(target.band, target.band + target.bandStride, std::uint8_t{128});
    while (reducer.rowsIn() < rowEnd - rowFirst)
        reducer.push(target.band);
    if (image->greyscale) {
        image->palette.resize(GreyLevels);
        for (int i = 0; i < GreyLevels; ++i)
            image->palette[static_cast<std::size_t>(i)] = GreyLevel(i);
    }
    result.image = std::move(image);
    result.work = s.work;
    return result;
}

// Our own allocations (the session, the image, its rows) fail as libjpeg's do.
template <class Decode> DecodeResult failingOutOfMemory(Decode decode) {
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        DecodeResult result;
        result.error = jpegError(JpegOutOfMemory);
        return result;
    }
}

} // namespace

DecodeResult DecodeJpeg(const std::uint8_t* data, std::size_t size, GreyDither dither,
                        ImagePool* pool, const DecodeBudget& budget, PixelSize shown,
                        const std::atomic<bool>* stop) {
    return failingOutOfMemory(
        [&] { return decode(data, size, dither, pool, budget, shown, stop); });
}

DecodeResult DecodeJpegRegion(const std::uint8_t* data, std::size_t size, PixelSize whole,
                              PictureRect region, ImagePool* pool, const DecodeBudget& budget,
                              const std::atomic<bool>* stop) {
    return failingOutOfMemory(
        [&] { return decodeRegion(data, size, whole, region, pool, budget, stop); });
}

PictureRect StoredRect(int orientation, PictureRect region, PixelSize whole) {
    const bool transposed = orientation >= 5 && orientation <= 8;
    // The stored image's size, and the display rectangle's edges.
    const int w = transposed ? whole.height : whole.width;
    const int h = transposed ? whole.width : whole.height;
    const int x0 = region.x;
    const int x1 = region.x + region.w;
    const int y0 = region.y;
    const int y1 = region.y + region.h;
    switch (orientation) {
    case 2:
        return {w - x1, y0, region.w, region.h};
    case 3:
        return {w - x1, h - y1, region.w, region.h};
    case 4:
        return {x0, h - y1, region.w, region.h};
    case 5:
        return {y0, x0, region.h, region.w};
    case 6:
        return {y0, h - x1, region.h, region.w};
    case 7:
        return {w - y1, h - x1, region.h, region.w};
    case 8:
        return {w - y1, x0, region.h, region.w};
    default:
        return region;
    }
}

} // namespace kvetlor
