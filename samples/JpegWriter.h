#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kvetlor {

enum class PixelLayout { Grey, Rgb, Cmyk };

// Interleaved 8-bit samples, rows top to bottom, no padding.
struct RawImage {
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::Rgb;
    std::vector<std::uint8_t> pixels;
};

struct JpegWriteOptions {
    int quality = 85;
    bool progressive = false;
    // 4:2:0 chroma for colour files, as cameras write them; false keeps 4:4:4.
    bool subsampleChroma = true;
    // Cmyk only: store as YCCK instead of plain CMYK. Both are written Adobe-style (inverted).
    bool ycck = false;
};

// Compresses with libjpeg; used by the sample set, the test fixtures, the benchmarks and the
// fuzz corpus.
std::vector<std::uint8_t> EncodeJpeg(const RawImage& image, const JpegWriteOptions& options = {});

// Writes bytes to path, creating its folder; throws std::runtime_error on failure.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace kvetlor
