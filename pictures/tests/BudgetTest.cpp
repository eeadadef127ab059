// The decoding budget and the picture path under low memory.
#include "Fixtures.h"
#include "LowMemory.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace kvetlor {
namespace {

using testing::Bytes;
namespace fs = std::filesystem;

constexpr const char* TooBig = "JPEG error #41";
constexpr const char* OutOfMemory = "JPEG error #54";

// Camera-like: 4:2:0 colour.
Bytes Photo() {
    return EncodeJpeg(testing::Quadrants(64, 64));
}

// A small file coded in scans scans, its header claiming w × h pixels.
Bytes Crafted(PixelLayout layout, int w, int h, int scans, bool arithmetic) {
    RawImage small = layout == PixelLayout::Grey
                         ? testing::MakeGrey(64, 64, [](int x, int) { return x * 4; })
                         : testing::Quadrants(64, 64);
    if (layout == PixelLayout::Cmyk)
        small = RawImage{64, 64, PixelLayout::Cmyk, std::vector<std::uint8_t>(64 * 64 * 4, 100)};
    return testing::Resized(testing::EncodeScanScript(small, scans, arithmetic), w, h);
}

// Camera-like files (4:2:0) of real photographs' sizes and bytes.
Bytes Baseline(int w, int h) {
    return testing::RealPhoto(w, h);
}
Bytes Progressive(int w, int h) {
    return testing::RealPhoto(w, h, {.progressive = true});
}

// As the file budget, without a limit on the work per byte: what a crafted file padded with
// bytes that cost nothing to decode would meet.
constexpr DecodeBudget ScansBudget{FileBudget.bytes, FileBudget.work};

std::optional<std::string> LoadError(const Bytes& bytes) {
    try {
        JpegPicture::FromBytes(bytes);
    } catch (const PictureError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// A file is refused at load when no decode of it fits (its coefficient buffers, its scans' work,
// its work per byte), and at its first drawing when the decode for that size does not (the image
// and the pixels' work at full size): decoded for a box, a 16384 x 16384 photograph is shown.
} // namespace

// How the tests' names show a size.
void PrintTo(const PixelSize& size, std::ostream* out) {
    if (size.empty())
        *out << "full size";
    else
        *out << size.width << "x" << size.height;
}

namespace {

// Each size is a test of its own, so that each stays within the time a case is given also
// under a sanitizer.
class EachFile : public ::testing::TestWithParam<PixelSize> {};

TEST_P(EachFile, IsRefusedOrAcceptedByItsCost) {
    enum class Outcome { Shown, RefusedAtLoad, RefusedAtFirstDraw };
    const PixelSize shown = GetParam();
    struct Row {
        const char* name;
        Bytes bytes;
        Outcome full;
        Outcome inBox;
    };
    const Row rows[] = {
        {"100 MP baseline photograph", Baseline(11552, 8672), Outcome::Shown, Outcome::Shown},
        {"50 MP progressive photograph", Progressive(8192, 6144), Outcome::Shown, Outcome::Shown},
        // Full size: 805 MB, but over 2 s of decoding. In a box: the coefficients' work only.
        {"16384 x 16384 baseline", Baseline(16384, 16384), Outcome::RefusedAtFirstDraw,
         Outcome::Shown},
        {"12 MP progressive 4:4:4, arithmetic coded, quality 50, smooth",
         testing::RealPhoto(4000, 3008, {50, true, false, true, 0}), Outcome::Shown,
         Outcome::Shown},
        // 1.8 KB: 604 M of work in a box fits the work budget, over 300,000 a byte does not.
        {"arithmetic progressive 10000 x 10000, 100 scans",
         Crafted(PixelLayout::Rgb, 10000, 10000, 100, true), Outcome::RefusedAtLoad,
         Outcome::RefusedAtLoad},
        {"arithmetic grey 8192 x 8192, 64 scans", Crafted(PixelLayout::Grey, 8192, 8192, 64, true),
         Outcome::RefusedAtLoad, Outcome::RefusedAtLoad},
    };
    for (const Row& row : rows) {
        const Outcome outcome = shown.empty() ? row.full : row.inBox;
        SCOPED_TRACE(row.name);
        if (outcome == Outcome::RefusedAtLoad) {
            EXPECT_EQ(LoadError(row.bytes), TooBig);
            continue;
        }
        const JpegPicture picture = JpegPicture::FromBytes(row.bytes);
        const DecodedImage* image = picture.decode(nullptr, shown);
        if (outcome == Outcome::Shown) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
            EXPECT_EQ(image->stride() * std::size_t(image->height), picture.cost(shown).imageBytes);
        } else {
            // Refused before the image was allocated: nothing to show.
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(picture.takeDecodeError(), TooBig);
        }
    }
}

// Padded to any work per byte, a crafted file's scans are still counted from their headers
// before anything is decoded.
TEST_P(EachFile, CraftedScansAreCountedBeforeDecoding) {
    const PixelSize shown = GetParam();
    struct Row {
        const char* name;
        Bytes bytes;
        // Refused by the header and the scans' headers (at load), and for this size.
        bool refusedAtLoad;
        bool refused;
    };
    const Row rows[] = {
        // 2.4 GB and 2.9 GB of coefficient buffers, whatever size they are decoded at.
        {"arithmetic progressive 16384 x 16384, 98 scans",
         Crafted(PixelLayout::Rgb, 16384, 16384, 98, true), true, true},
        {"arithmetic progressive CMYK 16384 x 16384, 98 scans",
         Crafted(PixelLayout::Cmyk, 16384, 16384, 98, true), true, true},
        // 805 MB fits; the work of its scans and its pixels does not. In a box the pixels' work
        // is gone and the scans' fits.
        {"grey 16384 x 16384, 64 scans of one component",
         Crafted(PixelLayout::Grey, 16384, 16384, 64, false), false, shown.empty()},
        // 805 MB of coefficients fit; their scans are too much work at any size.
        {"colour 11584 x 11584, 98 scans", Crafted(PixelLayout::Rgb, 11584, 11584, 98, false), true,
         true},
        {"arithmetic grey 8192 x 8192, 64 scans", Crafted(PixelLayout::Grey, 8192, 8192, 64, true),
         false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<std::string> atLoad;
        try {
            ReadJpegHeader(row.bytes.data(), row.bytes.size(), ScansBudget);
        } catch (const PictureError& e) {
            atLoad = e.what();
        }
        EXPECT_EQ(atLoad, row.refusedAtLoad ? std::optional<std::string>(TooBig) : std::nullopt);
        const DecodeResult result = DecodeJpeg(row.bytes.data(), row.bytes.size(),
                                               DefaultGreyDither, nullptr, ScansBudget, shown);
        // Refused before the image was allocated: nothing to show.
        EXPECT_EQ(result.image == nullptr, row.refused);
        EXPECT_EQ(result.error, row.refused ? std::optional<std::string>(TooBig) : std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Budget, EachFile, ::testing::Values(PixelSize{}, PixelSize{409, 529}),
                         [](const ::testing::TestParamInfo<PixelSize>& size) {
                             return size.param.empty() ? "AtFullSize" : "InABox";
                         });

// At full size a question holds three 100 MP photographs but not three of 200 MP.
TEST(Budget, AQuestionHoldsItsPicturesTogether) {
    const Bytes photo = Baseline(11552, 8672);
    const DecodeCost photo100 = ReadJpegHeader(photo.data(), photo.size()).cost;
    const Bytes big = Baseline(16320, 12240);
    const DecodeCost photo200 = ReadJpegHeader(big.data(), big.size()).cost;

    DecodeCost question;
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(AdmitToQuestion(question, photo100));
    EXPECT_EQ(question.imageBytes, 3 * photo100.imageBytes);

    question = {};
    AdmitToQuestion(question, photo200);
    AdmitToQuestion(question, photo200);
    const DecodeCost two = question;
    try {
        AdmitToQuestion(question, photo200);
        ADD_FAILURE() << "a third 200 MP photograph was admitted";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), TooBig);
    }
    EXPECT_EQ(question.imageBytes, two.imageBytes);
    EXPECT_EQ(question.work, two.work);

    // Decoded for the quiz window's boxes, three of them fit.
    const DecodeCost inBox = ReadJpegHeader(big.data(), big.size()).costFor({409, 529});
    question = {};
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(AdmitToQuestion(question, inBox));
}

TEST(LowMemory, EveryAllocationOnThePicturePathFailsIntoAnError) {
    if (!testing::LowMemorySupported())
        GTEST_SKIP() << "a sanitizer's allocator cannot fail an allocation";
    testing::TempDir dir;
    // Sparse: 400 MB to read, no disk space taken.
    const fs::path large = dir.write("large.jpg", Photo());
    fs::resize_file(large, std::uintmax_t{400} << 20);
    // 300 MB to decode into: our own allocation fails; 150 MB of libjpeg's coefficient buffers
    // fail first for the progressive file.
    const Bytes baseline = Baseline(11552, 8672);
    const Bytes progressive = Progressive(8192, 6144);

    struct Row {
        const char* name;
        std::function<bool()> body;
    };
    const Row rows[] = {
        {"reading the file",
         [&] {
             try {
                 ReadPictureFile(large);
             } catch (const PictureError& e) {
                 return std::string(e.what()).ends_with("Cannot allocate memory");
             }
             return false;
         }},
        {"decoding",
         [&] {
             const DecodeResult r = DecodeJpeg(baseline.data(), baseline.size());
             return !r.image && r.error == OutOfMemory;
         }},
        {"decoding a progressive file",
         [&] {
             const DecodeResult r = DecodeJpeg(progressive.data(), progressive.size());
             return !r.image && r.error == OutOfMemory;
         }},
        {"a picture's first decoding",
         [&] {
             const JpegPicture picture = JpegPicture::FromBytes(baseline);
             return picture.decode() == nullptr && picture.takeDecodeError() == OutOfMemory;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(testing::RunWithAddressSpaceLimit(100, row.body));
    }
}

} // namespace
} // namespace kvetlor
