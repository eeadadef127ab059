#pragma once

#include "pictures/JpegPicture.h"
#include "quiz/Catalogue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kvetlor {

// Guards against input that would take too long or too much memory; libjpeg leaves them to us.
inline constexpr std::uint64_t MaxPixels = std::uint64_t{1} << 28;
inline constexpr int MaxScans = 100;
// Work per byte of file that no photograph comes near, at the least size it can be decoded at.
// Photo-like pictures written by libjpeg at quality 50 to 95, baseline or progressive (its simple
// progression), 4:2:0 or 4:4:4, Huffman or arithmetic coded, come to at most about 1,900 units
// a byte: a smooth one at quality 50, progressive and arithmetic coded; baseline Huffman stays
// below 110, and grain or a higher quality only lowers it. A file far beyond it is a small one
// that claims a large picture or many scans (a crafted 2 KB file of 10000 x 10000 pixels:
// 300,000 and more): its data ends early and libjpeg decodes the rest from nothing, at the full
// cost of its size.
inline constexpr std::uint64_t MaxWorkPerByte = 8192;

// libjpeg's message code for a failed allocation; ours report it too.
inline constexpr int JpegOutOfMemory = 54;

// Greyscale files are quantised to this many levels by libjpeg's one-pass quantiser.
inline constexpr int GreyLevels = 236;

enum class GreyDither { None, Ordered, FloydSteinberg };
// libjpeg's own default for the quantisation, so a greyscale photograph comes out exactly as
// libjpeg's default settings give it. It costs over twice the ordered dither (picture_bench
// measures all three), which is accepted: greyscale photographs are rare.
inline constexpr GreyDither DefaultGreyDither = GreyDither::FloydSteinberg;

// What decoding one file costs, as far as its header tells: what it holds while decoding and
// what it keeps afterwards, and how much work the decoder does.
struct DecodeCost {
    // The decoded image, kept with the picture.
    std::uint64_t imageBytes = 0;
    // libjpeg's whole-image coefficient buffers (files of more than one scan), freed once the
    // image is decoded.
    std::uint64_t scratchBytes = 0;
    // Coefficients the decoder reads, each scan's band of each block (counted twice in a file of
    // several scans), plus every sample once for the output: units of about equal time. The
    // scans are counted from their headers, found before anything is decoded, and again as
    // they start.
    std::uint64_t work = 0;
    // The file's bytes, kept with the picture (a picture's cost; a header's tells none).
    std::uint64_t fileBytes = 0;

    std::uint64_t peakBytes() const { return imageBytes + scratchBytes + fileBytes; }
};

// Pictures decoded one after another and all kept: their images add up, the scratch buffers of
// one are gone before the next is decoded, and the work adds up.
DecodeCost Combine(const DecodeCost& a, const DecodeCost& b);

struct DecodeBudget {
    std::uint64_t bytes = 0;
    std::uint64_t work = 0;
    // Of a file, at the least size it can be decoded at; a question's pictures have none.
    std::uint64_t workPerByte = ~std::uint64_t{0};
};

// Every photograph a phone or camera writes today fits, even at full size: a 200 MP baseline
// one costs 600 M of work and 600 MB, a 100 MP baseline one 300 M and 300 MB, a 50 MP
// progressive one 476 M and 302 MB; decoded for a box the 200 MP one costs 305 M and under
// 1 MB. Refused: what would need more than 1 GiB, or more than about 2 s of decoding here,
// where a unit of work takes about 3 ns (budget_bench measures both).
inline constexpr DecodeBudget FileBudget{std::uint64_t{1} << 30, 640'000'000, MaxWorkPerByte};
// A question's photographs together (and, while the next question is prepared, both questions'):
// 512 MiB and a file's work for each, so that at full size a question of 100 MP photographs
// fits and one of 200 MP photographs does not; decoded for their boxes both fit.
inline constexpr DecodeBudget QuestionBudget{std::uint64_t{PicturesPerQuestion} << 29,
                                             std::uint64_t{PicturesPerQuestion} * FileBudget.work};
// No budget at all: for measuring what a file would cost without one.
inline constexpr DecodeBudget NoBudget{~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};

bool FitsBudget(const DecodeCost& cost, const DecodeBudget& budget);

// Adds a picture's cost to what a question's pictures cost so far, or throws PictureError
// ("JPEG error #41") when that would take the question over budget; question is then unchanged.
void AdmitToQuestion(DecodeCost& question, const DecodeCost& picture,
                     const DecodeBudget& budget = QuestionBudget);

// What a file's header tells of the cost of decoding it at any size.
struct CostBasis {
    // As stored, before the orientation.
    int width = 0;
    int height = 0;
    // Bytes per pixel of the image kept (1 grey, 3 colour), and of libjpeg's output rows (4 for
    // CMYK).
    int channels = 0;
    int outputChannels = 0;
    // DCT blocks of all components, the work of all the scans whose headers the file holds, and
    // the whole-image coefficient buffers of a file of several scans (the same at every scale:
    // they hold the file's coefficients, not its pixels).
    std::uint64_t blocks = 0;
    std::uint64_t scansWork = 0;
    std::uint64_t coefficientBytes = 0;
    int scans = 0;

    // The scale/8 DecodeJpeg decodes at for wanted (as stored, no larger than the file), and
    // the output it gives.
    static unsigned ScaleFor(int width, int height, PixelSize wanted);
    // The cost of a decode for wanted, as stored; empty: full size. The image is wanted's size;
    // a reduced decode also holds a band of rows; the work is the scans' coefficients and every
    // sample of the scaled output.
    DecodeCost at(PixelSize wanted) const;
    // The cost of DecodeJpegRegion for a part of a decode for whole, both as stored: the image is
    // the part's size, every scan is read, the samples are the part's.
    DecodeCost region(PixelSize whole, PixelSize part) const;
};

struct JpegHeader {
    int width = 0;
    int height = 0;
    bool greyscale = false;
    int orientation = 1;
    // At full size.
    DecodeCost cost;
    CostBasis basis;

    // The cost of DecodeJpeg for shown (after the orientation, as DecodeJpeg takes it).
    DecodeCost costFor(PixelSize shown) const;
};

// Reads the markers up to the first scan, and the later scans' headers. Throws PictureError
// ("JPEG error #N") for what libjpeg rejects, "JPEG error #16" for more than MaxScans scans, and
// "JPEG error #41" for an image of more than MaxPixels pixels or one whose cost (its work per
// byte too) does not fit the budget however small it is shown: what it costs at full size is
// checked when it is decoded at that size.
JpegHeader ReadJpegHeader(const std::uint8_t* data, std::size_t size,
                          const DecodeBudget& budget = FileBudget);

struct DecodeResult {
    // Null when nothing was decoded.
    std::unique_ptr<DecodedImage> image;
    // "JPEG error #N" when decoding stopped at a fault.
    std::optional<std::string> error;
    // The work counted over all scans, as the budget sees it.
    std::uint64_t work = 0;
};

// Decodes the whole image: RGB for colour (CMYK and YCCK converted), 236 grey levels for
// greyscale. libjpeg's warnings are ignored, so damaged or short data decodes as far as it goes.
// The pixels go into memory from pool when one is given.
// A file over budget allocates nothing large: the header is checked before any allocation, and
// each scan as it starts, before the image is allocated. Out of memory is "JPEG error #54",
// whether libjpeg's allocation or ours failed.
//
// shown is the size the image is shown at, after its orientation; empty: the file's full size.
// The image comes out at that size (never larger than the file's): libjpeg decodes at the
// smallest of its scales 1/8 to 8/8 that gives at least that many pixels each way, and the rows
// are then averaged down to it, each output pixel the mean of the area it covers. Only the output
// image and a band of rows are held, never the file's full size.
//
// Once stop is set (from any thread) decoding ends at the next row libjpeg reads or absorbs,
// with "JPEG error #" StoppedCode, and nothing is kept: a picture no longer wanted frees its
// memory within a row.
inline constexpr int StoppedCode = -1;
DecodeResult DecodeJpeg(const std::uint8_t* data, std::size_t size,
                        GreyDither dither = DefaultGreyDither, ImagePool* pool = nullptr,
                        const DecodeBudget& budget = FileBudget, PixelSize shown = {},
                        const std::atomic<bool>* stop = nullptr);

// A part of the photograph as DecodeJpeg gives it for shown = whole: region is a rectangle of that
// image after the orientation (clipped to it), and the image comes out of region's size, stored
// as the file is (orientation kept, drawn turned), each pixel as that decode would give it (grey
// ones on the nearest of the levels, without a dither). Neither the whole at its size nor the
// file at full size is ever held: libjpeg decodes at the same scale, reading only the part's
// columns (jpeg_crop_scanline) and skipping the rows above it without transforming them
// (jpeg_skip_scanlines), and stops after its last row. A region of a 200 MP photograph at full
// size costs that region's pixels. The budget and stop are held to as by DecodeJpeg; after a
// fault nothing is kept. An empty region gives neither image nor error.
DecodeResult DecodeJpegRegion(const std::uint8_t* data, std::size_t size, PixelSize whole,
                              PictureRect region, ImagePool* pool = nullptr,
                              const DecodeBudget& budget = FileBudget,
                              const std::atomic<bool>* stop = nullptr);

// Where region of an image of display size whole lies in that image as stored with orientation
// (1 to 8): what DrawNearest turns back into region.
PictureRect StoredRect(int orientation, PictureRect region, PixelSize whole);

// The orientation tag (0x0112) of an APP1 Exif block ("Exif\0\0" then TIFF); 1 when the block
// has none or is damaged.
int ExifOrientation(const std::uint8_t* block, std::size_t size);

} // namespace kvetlor
