#pragma once

#include "pictures/JpegPicture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kvetlor {

// Guards against input that would take too long or too much memory; libjpeg leaves them to us.
inline constexpr std::uint64_t MaxPixels = std::uint64_t{1} << 28;
inline constexpr int MaxScans = 100;

// Greyscale files are quantised to this many levels by libjpeg's one-pass quantiser.
inline constexpr int GreyLevels = 236;

enum class GreyDither { None, Ordered, FloydSteinberg };
// libjpeg's own default for the quantisation, so a greyscale photograph comes out exactly as
// libjpeg's default settings give it. It costs over twice the ordered dither (picture_bench
// measures all three), which is accepted: greyscale photographs are rare.
inline constexpr GreyDither DefaultGreyDither = GreyDither::FloydSteinberg;

struct JpegHeader {
    int width = 0;
    int height = 0;
    bool greyscale = false;
    int orientation = 1;
};

// Reads the markers up to the first scan. Throws PictureError ("JPEG error #N") for what libjpeg
// rejects and for an image of more than MaxPixels pixels.
JpegHeader ReadJpegHeader(const std::uint8_t* data, std::size_t size);

struct DecodeResult {
    // Null when nothing was decoded.
    std::unique_ptr<DecodedImage> image;
    // "JPEG error #N" when decoding stopped at a fault.
    std::optional<std::string> error;
};

// Decodes the whole image: RGB for colour (CMYK and YCCK converted), 236 grey levels for
// greyscale. libjpeg's warnings are ignored, so damaged or short data decodes as far as it goes.
DecodeResult DecodeJpeg(const std::uint8_t* data, std::size_t size,
                        GreyDither dither = DefaultGreyDither);

// The orientation tag (0x0112) of an APP1 Exif block ("Exif\0\0" then TIFF); 1 when the block
// has none or is damaged.
int ExifOrientation(const std::uint8_t* block, std::size_t size);

} // namespace kvetlor
