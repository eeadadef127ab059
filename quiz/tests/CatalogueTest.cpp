/*
 * Checks the plant tables and the picture lookups against values written out here. ItemNames gives
 * an item its number by index, and the tests tie the other tables to that number: ListNames
 * through a fixed permutation, the picture flags through counts and sample items, and the picture
 * files through the paths built from set and item. The PictureSet rows are checked both at compile
 * time, by what cannot construct one, and at run time, field by field.
 */
#include "quiz/Catalogue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <type_traits>

namespace kvetlor {
namespace {

TEST(Catalogue, EveryListTextNamesExactlyOneItem) {
    for (std::string_view text : ListNames) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(std::count(ItemNames.begin(), ItemNames.end(), text), 1);
    }
}

// Bytewise sorting would put "Š" and "Ú" after plain "T", so the order is pinned by hand.
// Positions 7, 8 and 9 hold items 8, 11 and 7: Štírovník, Tolice, Úročník.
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
        // Items 0 to 11 are plain names and 12 to 17 stand in parentheses. Inserting a plant in
        // the wrong group breaks this boundary.
        EXPECT_EQ(bracketed, i >= 12) << name;
    }
    EXPECT_EQ(ItemNames[11], "Tolice");
}

TEST(Catalogue, PictureCountsAndEveryItemHasOne) {
    // Comparing with 1 counts the set flags, since true equals 1.
    auto count = [](const auto& flags) { return std::count(flags.begin(), flags.end(), 1); };
    EXPECT_EQ(count(HasPicture0), 12);
    EXPECT_EQ(count(HasPicture2), 15);
    EXPECT_EQ(count(HasPicture3), 3);
    for (int i = 0; i < ItemCount; ++i) {
        const bool any = std::any_of(PictureSets.begin(), PictureSets.end(),
                                     [i](PictureSet s) { return HasPicture(s, i); });
        EXPECT_TRUE(any) << "item " << i;
    }
    // Numbers just outside the table, on both sides, must answer false instead of reading beyond
    // the flags.
    EXPECT_FALSE(HasPicture(PictureSet::Set2, -1));
    EXPECT_FALSE(HasPicture(PictureSet::Set2, ItemCount));
}

// A set is only ever one of the table's rows: nothing turns a number into one.
static_assert(!std::is_constructible_v<PictureSet, int>);
static_assert(!std::is_constructible_v<PictureSet, std::size_t>);
static_assert(!std::is_convertible_v<int, PictureSet>);
// Without a default, a row of the Case tables below cannot leave its set out.
static_assert(!std::is_default_constructible_v<PictureSet>);

TEST(Catalogue, SetsAreTheTableRowsInLoadingOrder) {
    struct Case {
        PictureSet set;
        int folder;
        PictureSubject subject;
        std::string_view box;
        std::string_view spoken;
    };
    // The numberings differ, so none can stand in for another: Set2 is at position 1, uses folder
    // 2, fills "Image3" and is spoken as "Fotografie 2".
    const Case cases[] = {
        {PictureSet::Set0, 0, PictureSubject::WholePlant, "Image1", "Fotografie 1"},
        {PictureSet::Set2, 2, PictureSubject::Flowers, "Image3", "Fotografie 2"},
        {PictureSet::Set3, 3, PictureSubject::Detail, "Image2", "Fotografie 3"},
    };
    // A fatal check, because the loop indexes PictureSets by the length of cases.
    ASSERT_EQ(PictureSets.size(), std::size(cases));
    EXPECT_EQ(PicturesPerQuestion, std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("set " + std::to_string(c.folder));
        EXPECT_EQ(PictureSets[k], c.set);
        EXPECT_EQ(c.set.order(), k);
        EXPECT_EQ(c.set.folder(), c.folder);
        EXPECT_EQ(c.set.subject(), c.subject);
        EXPECT_EQ(c.set.boxName(), c.box);
        EXPECT_EQ(c.set.spokenName(), c.spoken);
    }
}

// Items whose sets disagree, so a set that read another's flags shows.
TEST(Catalogue, EachSetReadsItsOwnFlags) {
    struct Case {
        int item;
        bool set0;
        bool set2;
        bool set3;
    };
    // Item 4 has a picture in Set0 alone and item 12 in Set2 alone, so swapping those tables
    // fails. Items 2 and 8 are in all three and prove that Set3 is not simply empty.
    const Case cases[] = {
        {0, true, true, false},   {2, true, true, true},    {4, true, false, false},
        {6, true, false, false},  {8, true, true, true},    {11, true, false, false},
        {12, false, true, false}, {17, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item));
        EXPECT_EQ(HasPicture(PictureSet::Set0, c.item), c.set0);
        EXPECT_EQ(HasPicture(PictureSet::Set2, c.item), c.set2);
        EXPECT_EQ(HasPicture(PictureSet::Set3, c.item), c.set3);
    }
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
        // The path is compared as text, so the separator must be the platform's own. It is a wide
        // character on Windows, hence the cast to char. Set2 with item 12 gives obr, 2 and 12.jpg
        // joined by it.
        const std::string expected = std::string("obr") + char(fs::path::preferred_separator) +
                                     c.digit + char(fs::path::preferred_separator) + c.file;
        EXPECT_EQ(path.string(), expected);
        EXPECT_TRUE(path.is_relative());
    }
}

} // namespace
} // namespace kvetlor
