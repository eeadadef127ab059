// A part of a photograph decoded alone, for zooming in: the same pixels as the whole decoded at
// that size, without ever holding the whole.
#include "Fixtures.h"
#include "LowMemory.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace kvetlor {
namespace {

using testing::Bytes;

// The image turned upright, as 0xffRRGGBB words.
std::vector<std::uint32_t> Upright(const DecodedImage& image) {
    std::vector<std::uint32_t> out(std::size_t(image.displayWidth()) *
                                   std::size_t(image.displayHeight()));
    DrawNearest(image, image.displayWidth(), image.displayHeight(), out.data(),
                image.displayWidth());
    return out;
}

// The largest difference of a channel between the region and that rectangle of the whole.
int WorstDifference(const DecodedImage& whole, const DecodedImage& part, PictureRect region) {
    const std::vector<std::uint32_t> a = Upright(whole);
    const std::vector<std::uint32_t> b = Upright(part);
    int worst = 0;
    for (int y = 0; y < region.h; ++y)
        for (int x = 0; x < region.w; ++x) {
            const std::uint32_t p =
                a[std::size_t(region.y + y) * std::size_t(whole.displayWidth()) +
                  std::size_t(region.x + x)];
            const std::uint32_t q = b[std::size_t(y) * std::size_t(region.w) + std::size_t(x)];
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff)));
        }
    return worst;
}

// A region, cut anywhere and turned by each kind of orientation, at full size and at a size
// between two of libjpeg's scales, baseline 4:2:0, progressive and grey: the pixels of that
// rectangle of the whole decoded at that size (the crop's and the skip's edges included).
TEST(RegionDecode, GivesThePixelsOfTheWholeDecodedAtThatSize) {
    const RawImage colour = testing::PhotoLike(640, 480, 32);
    RawImage grey = testing::MakeGrey(640, 480, [&](int x, int y) {
        return colour.pixels[(std::size_t(y) * 640 + std::size_t(x)) * 3 + 1];
    });
    struct Case {
        const char* name;
        int orientation;
        bool progressive;
        bool grey;
        // The whole as shown, after the orientation, and the region of it.
        PixelSize whole;
        PictureRect region;
    };
    const Case cases[] = {
        {"full size, inside", 1, false, false, {640, 480}, {203, 117, 181, 95}},
        {"full size, at the bottom right corner", 1, false, false, {640, 480}, {500, 400, 140, 80}},
        {"full size, at the top left corner", 1, false, false, {640, 480}, {0, 0, 77, 33}},
        {"reduced to 0.6", 1, false, false, {384, 288}, {101, 57, 120, 90}},
        {"turned 180", 3, false, false, {640, 480}, {203, 117, 181, 95}},
        {"turned 90 clockwise, reduced", 6, false, false, {288, 384}, {31, 200, 150, 101}},
        {"turned 90 counter-clockwise", 8, false, false, {480, 640}, {31, 400, 150, 101}},
        {"mirrored and turned", 5, false, false, {480, 640}, {99, 13, 200, 300}},
        {"mirrored across", 2, false, false, {640, 480}, {5, 300, 100, 100}},
        {"progressive, reduced", 1, true, false, {384, 288}, {101, 57, 120, 90}},
        {"progressive, full size", 6, true, false, {480, 640}, {31, 400, 150, 101}},
        {"grey, reduced", 1, false, true, {450, 337}, {300, 200, 150, 137}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes jpeg = EncodeJpeg(c.grey ? grey : colour, {90, c.progressive, true, false});
        if (c.orientation != 1)
            jpeg = testing::InsertSegment(jpeg, 0xe1, testing::ExifWithOrientation(c.orientation));
        const DecodeResult whole =
            DecodeJpeg(jpeg.data(), jpeg.size(), DefaultGreyDither, nullptr, FileBudget, c.whole);
        ASSERT_TRUE(whole.image) << whole.error.value_or("");
        ASSERT_EQ((PixelSize{whole.image->displayWidth(), whole.image->displayHeight()}), c.whole);
        const DecodeResult part = DecodeJpegRegion(jpeg.data(), jpeg.size(), c.whole, c.region);
        ASSERT_TRUE(part.image) << part.error.value_or("");
        EXPECT_FALSE(part.error);
        EXPECT_EQ(part.image->orientation, c.orientation);
        ASSERT_EQ((PixelSize{part.image->displayWidth(), part.image->displayHeight()}),
                  (PixelSize{c.region.w, c.region.h}));
        EXPECT_LE(WorstDifference(*whole.image, *part.image, c.region), 1);
    }
}

// A region at full size of a 48 MP photograph (144 MB decoded) fits in a few megabytes beside
// than its own pixels; so does one of the photograph zoomed to half its size. Under a budget
// that refuses the whole, or once stopped, nothing comes.
TEST(RegionDecode, NeverHoldsTheWholeAndKeepsToTheBudgetAndTheStop) {
    if (!testing::LowMemorySupported())
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    const Bytes photo = testing::RealPhoto(8000, 6000);
    const PictureRect view{5000, 4000, 1280, 800};
    for (const PixelSize whole : {PixelSize{8000, 6000}, PixelSize{4000, 3000}}) {
        SCOPED_TRACE(whole.width);
        EXPECT_TRUE(testing::RunWithAddressSpaceLimit(24, [&] {
            const DecodeResult part = DecodeJpegRegion(
                photo.data(), photo.size(), whole,
                {view.x / (8000 / whole.width), view.y / (8000 / whole.width), view.w, view.h});
            return part.image && !part.error && part.image->width == view.w &&
                   part.image->pixels.size() == std::size_t(view.w) * std::size_t(view.h) * 3;
        }));
    }

    const DecodeBudget small{64u << 20, 1000, MaxWorkPerByte};
    const DecodeResult refused =
        DecodeJpegRegion(photo.data(), photo.size(), {8000, 6000}, view, nullptr, small);
    EXPECT_FALSE(refused.image);
    EXPECT_EQ(refused.error, "JPEG error #41");
    const std::atomic<bool> stop{true};
    const DecodeResult stopped = DecodeJpegRegion(photo.data(), photo.size(), {8000, 6000}, view,
                                                  nullptr, FileBudget, &stop);
    EXPECT_FALSE(stopped.image);
    EXPECT_EQ(stopped.error, "JPEG error #" + std::to_string(StoppedCode));
}

} // namespace
} // namespace kvetlor
