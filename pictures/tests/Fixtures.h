#pragma once

#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvetlor::testing {

using Bytes = std::vector<std::uint8_t>;

// The first plant with a photograph in every set: a question of three photographs.
inline constexpr int ThreePhotographItem = [] {
    for (int item = 0; item < ItemCount; ++item)
        if (std::all_of(PictureSets.begin(), PictureSets.end(),
                        [item](PictureSet set) { return HasPicture(set, item); }))
            return item;
    return -1;
}();
static_assert(IsItem(ThreePhotographItem));

// An image of w × h pixels whose colour is fill(x, y).
RawImage MakeRgb(int w, int h, const std::function<std::uint32_t(int, int)>& fill);
RawImage MakeGrey(int w, int h, const std::function<std::uint8_t(int, int)>& fill);
// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
RawImage Quadrants(int w, int h);

inline constexpr std::size_t NoMarker = static_cast<std::size_t>(-1);

// Offset of the first marker m (0xFFm) after SOI, walking the marker segments; NoMarker when
// the first scan comes first.
std::size_t FindMarker(const Bytes& jpeg, std::uint8_t m);
// The offset of the first byte of entropy-coded data (after the first SOS segment).
std::size_t ScanDataOffset(const Bytes& jpeg);
// Inserts segment (marker byte, payload) right after SOI.
Bytes InsertSegment(const Bytes& jpeg, std::uint8_t marker, const Bytes& payload);
// Removes the segment that starts at offset.
Bytes RemoveSegment(const Bytes& jpeg, std::size_t offset);
// An APP1 Exif payload with an orientation tag, little or big endian.
Bytes ExifWithOrientation(int orientation, bool littleEndian = true);

// Gradients, soft blobs and grain (grain: the noise's range, 0 to 64): compresses like a
// photograph, not like a test card.
RawImage PhotoLike(int w, int h, int grain = 64);

// How libjpeg is asked to write a photograph: its quality, its simple progression, 4:2:0 or 4:4:4,
// arithmetic or Huffman coding; the picture's grain, and whether it is grey (its green).
struct PhotoCoding {
    int quality = 90;
    bool progressive = false;
    bool subsampleChroma = true;
    bool arithmetic = false;
    int grain = 8;
    bool grey = false;
};
// A photo-like file of w × h pixels (h a multiple of 16) with the bytes per pixel of one
// that libjpeg wrote whole, made in a fraction of the time: a band of 16 rows is written with a
// restart marker after each row of blocks of every scan, and its coded rows are repeated down
// to h.
Bytes RealPhoto(int w, int h, const PhotoCoding& coding = {});

// The photo with a second scan after its single one: the header reads and the rows decode, then
// libjpeg stops with "JPEG error #35". A fault found only by decoding, which keeps the picture.
Bytes FaultAfterTheRows(const Bytes& photo);

// A colour file in which every component's AC coefficients come one per scan: 1 + 3 × 63 scans.
Bytes EncodeManyScans(const RawImage& rgb);

// A progressive file of scans scans in all: one DC scan of every component, then each
// component's AC coefficients in bands of one scan each, the bands shared out as evenly as the
// count allows. Grey, RGB (4:4:4) or Adobe CMYK; arithmetic or Huffman coded.
Bytes EncodeScanScript(const RawImage& image, int scans, bool arithmetic);
// The file with its frame header claiming w × h pixels: the data then ends early, and libjpeg
// decodes the rest from nothing, at the full cost of that size.
Bytes Resized(Bytes jpeg, int w, int h);

// What plain libjpeg gives for a file with its default settings at scale/8: the samples, row
// after row, RGB or 8-bit grey; with greyLevels > 0, a grey file quantised to that many levels
// (libjpeg's default dither), each sample then its level's grey value.
struct PlainDecode {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
};
PlainDecode PlainLibjpeg(const Bytes& jpeg, unsigned scale = 8, int greyLevels = 0);

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

// Holds the threads that run its task until it is opened. It opens at the latest when it goes,
// so that a test that fails early leaves no thread waiting.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Waits at the gate until it is open; it may outlive the gate.
    std::function<void()> task() const;
    void open();
    // Threads waiting at it now, and those that have gone through.
    int waiting() const;
    int passed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Notes the threads of this process when made, so that a test can tell whether threads started
// since still run: after an owner of threads is destroyed, none of its own may.
class StartedThreads {
public:
    StartedThreads();
    // Threads started since that have not ended. One on its way out counts as ended: a thread
    // just joined may still be listed for a moment.
    std::size_t stillRunning() const;

private:
    std::set<pid_t> before_;
};

} // namespace kvetlor::testing
