#include "quiz/Catalogue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

namespace kvetlor {
namespace {

TEST(Catalogue, EveryListTextNamesExactlyOneItem) {
    for (std::string_view text : ListNames) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(std::count(ItemNames.begin(), ItemNames.end(), text), 1);
    }
}

TEST(Catalogue, ListOrderIsTheFixedTable) {
    // List position -> item; "Štírovník" and "Úročník" sit by their base letters.
    constexpr std::array<int, ItemCount> itemAt{0, 2, 1,  3,  5,  4,  6,  8,  11,
                                                7, 9, 10, 12, 13, 14, 15, 16, 17};
    for (std::size_t p = 0; p < ListNames.size(); ++p)
        EXPECT_EQ(ListNames[p], ItemNames[static_cast<std::size_t>(itemAt[p])]) << "position " << p;
}

TEST(Catalogue, NamesKeepTheirParenthesesAndLengths) {
    for (int i = 0; i < ItemCount; ++i) {
        const std::string_view name = ItemNames[static_cast<std::size_t>(i)];
        const bool bracketed = name.front() == '(' && name.back() == ')';
        EXPECT_EQ(bracketed, i >= 12) << name;
    }
    EXPECT_EQ(ItemNames[11], "Tolice");
}

TEST(Catalogue, PictureCountsAndEveryItemHasOne) {
    auto count = [](const auto& flags) { return std::count(flags.begin(), flags.end(), 1); };
    EXPECT_EQ(count(HasPicture0), 12);
    EXPECT_EQ(count(HasPicture2), 15);
    EXPECT_EQ(count(HasPicture3), 3);
    for (int i = 0; i < ItemCount; ++i) {
        const bool any = std::any_of(PictureSets.begin(), PictureSets.end(),
                                     [i](PictureSet s) { return HasPicture(s, i); });
        EXPECT_TRUE(any) << "item " << i;
    }
    EXPECT_FALSE(HasPicture(PictureSet::Set0, 12));
    EXPECT_FALSE(HasPicture(PictureSet::Set3, 0));
    EXPECT_FALSE(HasPicture(PictureSet::Set2, -1));
    EXPECT_FALSE(HasPicture(PictureSet::Set2, ItemCount));
}

TEST(Catalogue, PicturePathJoinsFolderSetAndUnpaddedNumber) {
    namespace fs = std::filesystem;
    struct Case {
        PictureSet set;
        int item;
        const char* digit;
        const char* file;
    };
    const Case cases[] = {
        {PictureSet::Set0, 3, "0", "3.jpg"},   {PictureSet::Set2, 7, "2", "7.jpg"},
        {PictureSet::Set3, 8, "3", "8.jpg"},   {PictureSet::Set2, 12, "2", "12.jpg"},
        {PictureSet::Set2, 17, "2", "17.jpg"}, {PictureSet::Set0, 0, "0", "0.jpg"},
    };
    for (const Case& c : cases) {
        const fs::path path = PicturePath(c.set, c.item);
        const std::string expected = std::string("obr") + char(fs::path::preferred_separator) +
                                     c.digit + char(fs::path::preferred_separator) + c.file;
        EXPECT_EQ(path.string(), expected);
        EXPECT_TRUE(path.is_relative());
    }
}

} // namespace
} // namespace kvetlor
