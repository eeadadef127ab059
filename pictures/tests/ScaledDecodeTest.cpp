// Decoding for the size a picture is shown at: libjpeg's scaled transform, then an area average
// down to exactly that size.
#include "Fixtures.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace kvetlor {
namespace {

using testing::Bytes;

using Plain = testing::PlainDecode;
using testing::PlainLibjpeg;

// The sample of the decoded image at (x, y), channel c, as a grey or colour value.
int Sample(const DecodedImage& image, int x, int y, int c) {
    const std::uint8_t v =
        image.pixels[std::size_t(y) * image.stride() + std::size_t(x * image.channels() + c)];
    return image.greyscale ? image.palette.at(v) : v;
}

// The area mean of plain at tw × th, in floating point: what the reduction must give.
double AreaMean(const Plain& plain, int tw, int th, int x, int y, int c) {
    const double sx = double(plain.width) / tw;
    const double sy = double(plain.height) / th;
    double sum = 0;
    for (int v = int(y * sy); v < plain.height && v < (y + 1) * sy; ++v) {
        const double wy = std::min<double>(v + 1, (y + 1) * sy) - std::max<double>(v, y * sy);
        for (int u = int(x * sx); u < plain.width && u < (x + 1) * sx; ++u) {
            const double wx = std::min<double>(u + 1, (x + 1) * sx) - std::max<double>(u, x * sx);
            sum += wx * wy *
                   plain.samples[(std::size_t(v) * std::size_t(plain.width) + std::size_t(u)) *
                                     std::size_t(plain.channels) +
                                 std::size_t(c)];
        }
    }
    return sum / (sx * sy);
}

std::uint32_t Noise(int x, int y) {
    std::uint32_t v = static_cast<std::uint32_t>(x * 7919 + y * 104729);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v >> 8;
}

// Each shown size picks the smallest of libjpeg's scales that covers it: exactly one of them
// comes out as libjpeg gives it, pixel for pixel; a size between two is the area mean of the
// larger. Never larger than the file, and the orientation turns the size asked for.
TEST(ScaledDecode, ComesOutAtTheSizeShownFromTheSmallestScaleThatCoversIt) {
    const RawImage colour = testing::MakeRgb(400, 240, Noise);
    const RawImage grey =
        testing::MakeGrey(400, 240, [](int x, int y) { return std::uint8_t(Noise(x, y)); });
    struct Case {
        const char* name;
        bool grey;
        int orientation;
        PixelSize shown;
        // The image as stored, and the scale/8 it must come from.
        PixelSize stored;
        unsigned scale;
    };
    const Case cases[] = {
        {"exactly 1/8", false, 1, {50, 30}, {50, 30}, 1},
        {"exactly 3/8", false, 1, {150, 90}, {150, 90}, 3},
        {"just below 3/8", false, 1, {149, 89}, {149, 89}, 3},
        {"just above 3/8 across", false, 1, {151, 60}, {151, 60}, 4},
        {"below 1/8", false, 1, {7, 5}, {7, 5}, 1},
        {"one pixel", false, 1, {1, 1}, {1, 1}, 1},
        {"full size", false, 1, {400, 240}, {400, 240}, 8},
        {"larger than the file", false, 1, {800, 900}, {400, 240}, 8},
        {"turned: shown 90 x 150", false, 6, {90, 150}, {150, 90}, 3},
        {"grey, just below 1/2", true, 1, {199, 119}, {199, 119}, 4},
        {"grey, exactly 1/4", true, 1, {100, 60}, {100, 60}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes jpeg = EncodeJpeg(c.grey ? grey : colour, {90, false, true, false});
        if (c.orientation != 1)
            jpeg = testing::InsertSegment(jpeg, 0xe1, testing::ExifWithOrientation(c.orientation));
        const DecodeResult result =
            DecodeJpeg(jpeg.data(), jpeg.size(), DefaultGreyDither, nullptr, FileBudget, c.shown);
        ASSERT_FALSE(result.error) << *result.error;
        const DecodedImage& image = *result.image;
        ASSERT_EQ((PixelSize{image.width, image.height}), c.stored);
        EXPECT_EQ(image.greyscale, c.grey);
        if (c.grey) {
            EXPECT_EQ(image.palette.size(), std::size_t(GreyLevels));
        }

        const Plain plain = PlainLibjpeg(jpeg, c.scale);
        ASSERT_EQ(plain.channels, image.channels());
        const bool exact = plain.width == c.stored.width && plain.height == c.stored.height;
        // Grey values sit on libjpeg's 236 levels: half a step off at most, and at full size
        // its own dither.
        const double tolerance = exact && !c.grey ? 0 : c.grey ? 2.5 : 0.5 + 1e-9;
        double worst = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int ch = 0; ch < image.channels(); ++ch)
                    worst = std::max(
                        worst, std::abs(Sample(image, x, y, ch) -
                                        AreaMean(plain, image.width, image.height, x, y, ch)));
        EXPECT_LE(worst, tolerance);
    }
}

// Fine stripes shrunk by a factor that is not whole: the area average keeps their mean and stays
// near it everywhere (a box filter's ripple of a few tens at most); keeping the nearest pixel
// (dropping rows or columns) keeps the stripes' black and white in beating bands, moiré.
TEST(ScaledDecode, FineStripesAverageOutWithoutMoire) {
    struct Case {
        const char* name;
        std::function<std::uint32_t(int, int)> fill;
        double mean;
    };
    const Case cases[] = {
        {"columns, one on one off", [](int x, int) { return x % 2 ? 0xffffffu : 0u; }, 127.5},
        {"rows, one on two off", [](int, int y) { return y % 3 == 0 ? 0xffffffu : 0u; }, 85},
    };
    const PixelSize shown{293, 181};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg =
            EncodeJpeg(testing::MakeRgb(960, 600, c.fill), {100, false, false, false});
        const DecodeResult filtered =
            DecodeJpeg(jpeg.data(), jpeg.size(), DefaultGreyDither, nullptr, FileBudget, shown);
        const DecodeResult full = DecodeJpeg(jpeg.data(), jpeg.size());
        ASSERT_TRUE(filtered.image && full.image);
        ASSERT_EQ((PixelSize{filtered.image->width, filtered.image->height}), shown);
        std::vector<std::uint32_t> nearest(std::size_t(shown.width * shown.height));
        DrawNearest(*full.image, shown.width, shown.height, nearest.data(), shown.width);

        // The mean, and how far the worst pixel strays from it (green channel).
        const auto measure = [&](const std::function<int(int, int)>& at) {
            double sum = 0;
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x)
                    sum += at(x, y);
            const double mean = sum / (shown.width * shown.height);
            double stray = 0;
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x)
                    stray = std::max(stray, std::abs(at(x, y) - mean));
            return std::pair{mean, stray};
        };
        const auto [filteredMean, filteredStray] =
            measure([&](int x, int y) { return Sample(*filtered.image, x, y, 1); });
        const auto [nearestMean, nearestStray] = measure([&](int x, int y) {
            return int(nearest[std::size_t(y) * std::size_t(shown.width) + std::size_t(x)] >> 8 &
                       0xff);
        });
        EXPECT_NEAR(filteredMean, c.mean, 3);
        EXPECT_LE(filteredStray, 40) << "moiré in the filtered image";
        // What the test tells apart: the dropped rows or columns show the stripes' extremes.
        EXPECT_NEAR(nearestMean, c.mean, 3);
        EXPECT_GE(nearestStray, 100);
    }
}

// A fault while decoding at a reduced size keeps the rows decoded before it and averages the
// rest as grey; a cut-short file shows its top. The fault of one file is told once, whichever
// size of it is decoded first.
TEST(ScaledDecode, FaultsKeepWhatWasDecodedAndAreToldOnceForAllSizes) {
    const Bytes photo = EncodeJpeg(testing::Quadrants(256, 128), {95, false, false, false});
    const std::size_t data = testing::ScanDataOffset(photo);
    const Bytes cut(photo.begin(),
                    photo.begin() + static_cast<std::ptrdiff_t>(data + (photo.size() - data) / 3));
    const PixelSize shown{61, 31};
    const auto at = [](const DecodedImage& image, int x, int y) {
        return std::array{Sample(image, x, y, 0), Sample(image, x, y, 1), Sample(image, x, y, 2)};
    };
    using Rgb = std::array<int, 3>;
    const auto near = [](const Rgb& a, const Rgb& b) {
        for (std::size_t i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 24)
                return false;
        return true;
    };

    const JpegPicture shortFile = JpegPicture::FromBytes(cut);
    const DecodedImage* image = shortFile.decode(nullptr, shown);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ((PixelSize{image->width, image->height}), shown);
    EXPECT_EQ(shortFile.takeDecodeError(), std::nullopt);
    EXPECT_TRUE(near(at(*image, 3, 3), Rgb{255, 0, 0}));
    EXPECT_TRUE(near(at(*image, 58, 28), Rgb{128, 128, 128}));

    const JpegPicture faulty = JpegPicture::FromBytes(testing::FaultAfterTheRows(photo));
    const JpegPicture larger = faulty.resizedFor();
    EXPECT_TRUE(larger.sharesDataWith(faulty));
    EXPECT_FALSE(larger.sharesImageWith(faulty));
    image = faulty.decode(nullptr, shown);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(faulty.state(), JpegPicture::State::Failed);
    EXPECT_TRUE(near(at(*image, 3, 3), Rgb{255, 0, 0}));
    EXPECT_TRUE(near(at(*image, 58, 28), Rgb{255, 255, 255}));
    const DecodedImage* big = larger.decode(nullptr, {200, 100});
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->width, 200);
    EXPECT_EQ(larger.takeDecodeError(), "JPEG error #35");
    EXPECT_EQ(faulty.takeDecodeError(), std::nullopt) << "told again for another size";
    EXPECT_EQ(faulty.decodeCount(), 2);
}

} // namespace
} // namespace kvetlor
