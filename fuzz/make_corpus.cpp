// Writes the fuzzer's seed corpus: small files of every kind the picture tests use, made with
// libjpeg here, plus a few sample photographs when a sample set is given.
//
//   picture_fuzz_corpus OUT_DIR [SAMPLES_DIR]
#include "Fixtures.h"
#include "samples/JpegWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvetlor::EncodeJpeg;
using kvetlor::JpegWriteOptions;
using kvetlor::PixelLayout;
using kvetlor::RawImage;
using kvetlor::testing::Bytes;

// Fills the picture row by row, four interleaved samples a pixel. The step of 64 keeps a pixel's
// four inks different and the mask wraps sums past 255: pixel (1, 1) is 48, 112, 176, 240, and the
// first ink at (7, 0) is 259, stored as 3.
RawImage inks(int w, int h) {
    RawImage image{w, h, PixelLayout::Cmyk, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.pixels.push_back(
                    static_cast<std::uint8_t>((x * 37 + y * 11 + c * 64) & 0xff));
    return image;
}

// Builds the seeds in memory, each a name without extension and its bytes. The name becomes the
// file name in main, so it must stay unique.
std::vector<std::pair<std::string, Bytes>> fixtures() {
    namespace t = kvetlor::testing;
    const RawImage colour = t::Quadrants(48, 32);
    const RawImage grey =
        t::MakeGrey(40, 24, [](int x, int y) { return static_cast<std::uint8_t>(x * 6 + y); });
    // The options are positional: the first flag is set for the progressive entries, the second
    // for the 4:2:0 ones and the last for ycck.
    const Bytes baseline = EncodeJpeg(colour, {85, false, true, false});
    const Bytes full = EncodeJpeg(colour, {95, false, false, false});
    const Bytes progressive = EncodeJpeg(colour, {85, true, true, false});

    std::vector<std::pair<std::string, Bytes>> out{
        {"baseline-420", baseline},
        {"baseline-444", full},
        {"progressive", progressive},
        {"greyscale", EncodeJpeg(grey, {90, false, false, false})},
        {"greyscale-progressive", EncodeJpeg(grey, {90, true, false, false})},
        {"cmyk", EncodeJpeg(inks(24, 16), {90, false, false, false})},
        {"ycck", EncodeJpeg(inks(24, 16), {90, false, false, true})},
        {"odd-size", EncodeJpeg(t::Quadrants(17, 5), {70, false, true, false})},
        {"one-pixel", EncodeJpeg(t::Quadrants(1, 1), {70, false, true, false})},
        {"many-scans", t::EncodeManyScans(t::Quadrants(16, 16))},
        {"empty", {}},
        {"not-jpeg", Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3}},
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Even orientations are written little-endian and odd ones big-endian, so the eight files
        // take the Exif reader through both byte orders.
        const bool little = orientation % 2 == 0;
        out.emplace_back(
            "exif-" + std::to_string(orientation),
            t::InsertSegment(baseline, 0xe1, t::ExifWithOrientation(orientation, little)));
    }
    // Cut in the headers, at the start of the scan and halfway through it.
    const std::size_t scan = t::ScanDataOffset(baseline);
    out.emplace_back("cut-headers", Bytes(baseline.begin(), baseline.begin() + scan / 2));
    out.emplace_back("cut-scan-start", Bytes(baseline.begin(), baseline.begin() + scan + 4));
    // The midpoint is taken between the scan's start and the file's end, since half the file could
    // still lie in the headers: with the scan at 600 of 1000 bytes this cuts at 800, not 500.
    out.emplace_back("cut-halfway",
                     Bytes(baseline.begin(), baseline.begin() + (scan + baseline.size()) / 2));
    out.emplace_back("cut-progressive",
                     Bytes(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(
                                                                          progressive.size() / 2)));
    // A sound header claiming a picture too large to decode.
    Bytes huge = baseline;
    // 0xc0 marks a baseline frame header. From its 0xff byte, the marker, the length and the
    // precision take five bytes, then come height and width, high byte first, so each becomes
    // 65535. Without the check, a marker not found would be used as an index.
    const std::size_t sof = t::FindMarker(huge, 0xc0);
    if (sof != t::NoMarker) {
        huge[sof + 5] = 0xff; // height
        huge[sof + 6] = 0xff;
        huge[sof + 7] = 0xff; // width
        huge[sof + 8] = 0xff;
    }
    out.emplace_back("huge-header", huge);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR [SAMPLES_DIR]\n", argv[0]);
        return 2;
    }
    try {
        const fs::path outDir = argv[1];
        fs::create_directories(outDir);
        int written = 0;
        for (const auto& [name, bytes] : fixtures()) {
            kvetlor::WriteBytes(outDir / (name + ".jpg"), bytes);
            ++written;
        }
        // A few real-sized pictures of the sample set: one of each folder is enough to seed.
        if (argc == 3) {
            for (const char* set : {"0", "2", "3"}) {
                const fs::path picture = fs::path(argv[2]) / "obr" / set / "2.jpg";
                if (fs::is_regular_file(picture)) {
                    // The folder goes into the name because each picture is called 2.jpg. Without
                    // overwrite_existing a second run into the same directory would throw here. A
                    // folder lacking the picture is skipped and not counted.
                    fs::copy_file(picture, outDir / ("sample-" + std::string(set) + "-2.jpg"),
                                  fs::copy_options::overwrite_existing);
                    ++written;
                }
            }
        }
        std::printf("%d seed files in %s\n", written, outDir.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
