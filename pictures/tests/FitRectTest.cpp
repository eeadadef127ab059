/*
 * Checks where a picture lands in a box, as x, y, width and height, against worked results. The
 * first test runs a table through FitRect; the second turns off PlacePicture's two switches,
 * singly and together. The results pin truncation to whole pixels: 1600 × 1200 in 335 × 529 gets
 * 251 rows, from 251.25, and starts at (529 - 251) / 2 = 139.
 */
#include "pictures/FitRect.h"

#include <gtest/gtest.h>

namespace kvetlor {
namespace {

TEST(FitRect, PlacesPicturesInBoxes) {
    struct Row {
        const char* name;
        int w, h, cw, ch;
        PictureRect expected;
    };
    const Row rows[] = {
        {"landscape photo in the quiz box", 1600, 1200, 335, 529, {0, 139, 335, 251}},
        {"small photo kept at its size", 300, 200, 335, 529, {17, 164, 300, 200}},
        {"extended precision keeps 399", 1024, 768, 500, 300, {50, 0, 399, 300}},
        {"exactly the box size", 335, 529, 335, 529, {0, 0, 335, 529}},
        {"10 wider than the box but lower", 345, 400, 335, 529, {0, 70, 335, 388}},
        {"square in a landscape box", 800, 800, 500, 300, {100, 0, 300, 300}},
        {"portrait taller than the box", 600, 1200, 500, 300, {175, 0, 150, 300}},
        {"portrait limited by the width", 1000, 1100, 200, 600, {0, 190, 200, 220}},
        {"small in the maximised view", 120, 90, 1920, 1050, {900, 480, 120, 90}},
        {"zero size", 0, 0, 335, 529, {167, 264, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FitRect(row.w, row.h, row.cw, row.ch), row.expected);
    }
}

TEST(FitRect, SettingsOffKeepSizeOrCorner) {
    EXPECT_EQ(PlacePicture(1600, 1200, 335, 529, false, true), (PictureRect{0, 0, 335, 251}));
    // With fitting off the size stays and the offsets go negative, cut towards zero: (335 - 1600)
    // / 2 = -632.5 gives -632.
    EXPECT_EQ(PlacePicture(1600, 1200, 335, 529, true, false),
              (PictureRect{-632, -335, 1600, 1200}));
    EXPECT_EQ(PlacePicture(300, 200, 335, 529, false, false), (PictureRect{0, 0, 300, 200}));
}

} // namespace
} // namespace kvetlor
