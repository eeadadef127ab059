#pragma once

#include "samples/JpegWriter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvetlor::testing {

using Bytes = std::vector<std::uint8_t>;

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

// A colour file in which every component's AC coefficients come one per scan: 1 + 3 × 63 scans.
Bytes EncodeManyScans(const RawImage& rgb);

// A progressive file of scans scans in all: one DC scan of every component, then each
// component's AC coefficients in bands of one scan each, the bands shared out as evenly as the
// count allows. Grey, RGB (4:4:4) or Adobe CMYK; arithmetic or Huffman coded.
Bytes EncodeScanScript(const RawImage& image, int scans, bool arithmetic);
// The file with its frame header claiming w × h pixels: the data then ends early, and libjpeg
// decodes the rest from nothing, at the full cost of that size.
Bytes Resized(Bytes jpeg, int w, int h);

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

} // namespace kvetlor::testing
