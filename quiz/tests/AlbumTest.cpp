/*
 * Checks which photographs an Album gives each plant, for albums built from plant folders and from
 * picture sets. The folder tests share one made-up list of paths, with counts chosen to cover
 * plants with many, few and no photographs, and compare the album's answers with that list. Folder
 * draws are random, so they are checked over many seeds, exactly within a question and by
 * frequency across rounds. Set draws must come out the same for whatever seed is tried.
 */
#include "quiz/Album.h"

#include "quiz/Catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kvetlor {
namespace {

using std::filesystem::path;

// Photographs per plant: many, exactly a question's worth, fewer, none (the last plant too).
constexpr std::array<int, ItemCount> PhotoCounts{7, 3, 2, 1, 0, 4, 0, 1, 12,
                                                 1, 1, 1, 1, 1, 1, 1, 1, 0};
// The indexes of the zeros in PhotoCounts, ascending; the two have to be changed together.
const std::vector<int> PlantsWithout{4, 6, 17};

// Builds paths such as "plant 3/IMG_0.jpg" from the counts; the tests compare them as values and
// create no files. A count of 0 leaves that plant's list empty.
std::array<std::vector<path>, ItemCount> PlantPhotos() {
    std::array<std::vector<path>, ItemCount> photos;
    for (int item = 0; item < ItemCount; ++item)
        for (int k = 0; k < PhotoCounts[static_cast<std::size_t>(item)]; ++k)
            photos[static_cast<std::size_t>(item)].push_back(path("plant " + std::to_string(item)) /
                                                             ("IMG_" + std::to_string(k) + ".jpg"));
    return photos;
}

// Over many rounds: every box up to the plant's count filled and the rest hidden, no photograph
// twice in a question, all of a plant's few photographs every time, and each of its many
// photographs about as often as any other. Which one takes the first box is drawn too.
TEST(Album, PlantFolderDrawsShowEachPhotographNoneTwiceInAQuestion) {
    const auto photos = PlantPhotos();
    const Album album = Album::PlantFolders(photos);
    constexpr int rounds = 600;
    std::array<std::map<path, int>, ItemCount> shownTimes;
    std::array<std::set<path>, ItemCount> firstBoxes;
    for (std::uint32_t seed = 0; seed < rounds; ++seed) {
        const RoundPhotographs round = album.draw(seed);
        // The same seed has to give the same round, or a failure reported with its seed could not
        // be repeated.
        ASSERT_EQ(album.draw(seed), round) << "seed " << seed;
        for (int item = 0; item < ItemCount; ++item) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " item " + std::to_string(item));
            const auto& all = photos[static_cast<std::size_t>(item)];
            const QuestionFiles& boxes = round.of(item);
            // The boxes that should be filled: all of them for a plant with many photographs, none
            // for a plant without.
            const std::size_t shown = std::min(all.size(), PicturesPerQuestion);
            std::set<path> question;
            for (std::size_t box = 0; box < PicturesPerQuestion; ++box) {
                // Filled boxes must come first with no gap between them, so box < shown decides
                // each one.
                ASSERT_EQ(boxes[box].has_value(), box < shown) << "box " << box;
                if (!boxes[box])
                    continue;
                EXPECT_NE(std::find(all.begin(), all.end(), *boxes[box]), all.end());
                question.insert(*boxes[box]);
                ++shownTimes[static_cast<std::size_t>(item)][*boxes[box]];
            }
            if (boxes[0])
                firstBoxes[static_cast<std::size_t>(item)].insert(*boxes[0]);
            // The set drops repeats, so it is as large as the number of boxes shown only if no
            // photograph came up twice.
            EXPECT_EQ(question.size(), shown);
            if (all.size() <= PicturesPerQuestion) {
                EXPECT_EQ(question, std::set<path>(all.begin(), all.end()));
            }
        }
    }
    for (int item = 0; item < ItemCount; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        const auto& all = photos[static_cast<std::size_t>(item)];
        // Every photograph must have led at least once in the 600 rounds; a plant without
        // photographs compares 0 with 0.
        EXPECT_EQ(firstBoxes[static_cast<std::size_t>(item)].size(), all.size());
        if (all.size() <= PicturesPerQuestion)
            continue;
        // A fair draw shows each photograph in this many rounds. If a question had 3 boxes, 12
        // photographs would give 600 * 3 / 12 = 150, and counts from 91 to 209 would pass. The
        // seeds are fixed, so the result does not vary from run to run.
        const double expected = rounds * double(PicturesPerQuestion) / double(all.size());
        for (const path& photo : all) {
            // A photograph never shown is added here with a count of 0, which then fails the lower
            // bound.
            const int times = shownTimes[static_cast<std::size_t>(item)][photo];
            EXPECT_GT(times, expected * 0.6) << photo;
            EXPECT_LT(times, expected * 1.4) << photo;
        }
    }
}

TEST(Album, PlantsWithoutPhotographsAreLeftOut) {
    const auto photos = PlantPhotos();
    const Album album = Album::PlantFolders(photos);
    EXPECT_EQ(album.layout(), Album::Layout::PlantFolders);
    EXPECT_EQ(album.leftOut(), PlantsWithout);
    for (int item = 0; item < ItemCount; ++item) {
        SCOPED_TRACE(item);
        // Vectors compare in order, so the album must keep the photographs in the order they were
        // handed over.
        EXPECT_EQ(album.photographs(item), photos[static_cast<std::size_t>(item)]);
        EXPECT_EQ(album.hasPhotographs(item), PhotoCounts[static_cast<std::size_t>(item)] > 0);
    }
    // Indexes just outside the catalogue, on either side, must give an empty result, not a
    // neighbour's photographs.
    EXPECT_TRUE(album.photographs(-1).empty());
    EXPECT_TRUE(album.photographs(ItemCount).empty());
    EXPECT_EQ(album.draw(3).of(ItemCount), QuestionFiles{});
    // With every folder empty, every plant is left out.
    EXPECT_EQ(Album::PlantFolders({}).leftOut().size(), std::size_t(ItemCount));
}

// The sets keep each file in its own set's box, hidden boxes where they are, in every round.
TEST(Album, SetsAreTheSameInEveryRound) {
    const Album catalogue = Album::CatalogueSets();
    EXPECT_EQ(catalogue.layout(), Album::Layout::Sets);
    EXPECT_TRUE(catalogue.leftOut().empty());
    const RoundPhotographs first = catalogue.draw(0);
    for (int item = 0; item < ItemCount; ++item)
        for (PictureSet set : PictureSets) {
            // The box is chosen by the set's order, so a missing picture leaves a gap in its own
            // place and later ones do not move up.
            const std::optional<path>& box = first.of(item)[set.order()];
            if (HasPicture(set, item)) {
                EXPECT_EQ(box, PicturePath(set, item)) << item;
            } else {
                EXPECT_EQ(box, std::nullopt) << item;
            }
        }

    // As a check found them: item 2 lost its first set's file, item 4 every file.
    std::array<QuestionFiles, ItemCount> files = first.files;
    files[2][PictureSet::Set0.order()].reset();
    // Item 2 keeps other pictures and must stay in; item 4 has none left, so it alone is expected
    // in leftOut.
    files[4] = {};
    const Album checked = Album::Sets(files);
    EXPECT_EQ(checked.leftOut(), std::vector<int>{4});
    // The list of photographs skips the emptied box, while the drawn files below still have to
    // show it as empty.
    EXPECT_EQ(checked.photographs(2), (std::vector<path>{PicturePath(PictureSet::Set2, 2),
                                                         PicturePath(PictureSet::Set3, 2)}));
    // Small seeds and the largest 32-bit one must all give the round drawn from seed 0.
    for (std::uint32_t seed : {1u, 7u, 123456u, 0xffffffffu}) {
        EXPECT_EQ(catalogue.draw(seed), first) << seed;
        EXPECT_EQ(checked.draw(seed).files, files) << seed;
    }
}

} // namespace
} // namespace kvetlor
