#pragma once

#include "quiz/Catalogue.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kvetlor {

// A question's photographs by set, in the order of PictureSets: the file each box shows, none
// where the box stays hidden. Paths are relative to the folder the quiz runs in.
using QuestionFiles = std::array<std::optional<std::filesystem::path>, PicturesPerQuestion>;

// item's files in the catalogue's sets, obr/<set>/<item>.jpg where it has one.
QuestionFiles CatalogueFiles(int item);

// The photographs one round shows of each plant.
struct RoundPhotographs {
    std::array<QuestionFiles, ItemCount> files{};

    // item's photographs; none for an index outside the catalogue.
    const QuestionFiles& of(int item) const;
    friend bool operator==(const RoundPhotographs&, const RoundPhotographs&) = default;
};

// Where each plant's photographs are: the catalogue's sets in obr/<set>/<item>.jpg, or a folder
// per plant holding any number of photographs under any names.
class Album {
public:
    enum class Layout { Sets, PlantFolders };

    // Every file of the catalogue's sets, looked at by nobody: the quiz started in a folder
    // without being asked to check it.
    static Album CatalogueSets();
    // The sets as a check of the folder found them: each file that is there, none where the
    // check found it missing or unreadable.
    static Album Sets(const std::array<QuestionFiles, ItemCount>& files);
    // Each plant's photographs, in any order; a plant with none is left out of the rounds.
    static Album PlantFolders(std::array<std::vector<std::filesystem::path>, ItemCount> photos);

    Layout layout() const { return layout_; }
    // Every photograph of item the album holds.
    std::vector<std::filesystem::path> photographs(int item) const;
    bool hasPhotographs(int item) const;
    // The plants without a single photograph, in item order: no round asks them.
    std::vector<int> leftOut() const;

    // One round's photographs. Sets: the same in every round. Plant folders: for each plant up
    // to PicturesPerQuestion of its photographs drawn from seed, all different and all of them
    // when it has no more, in the boxes in set order.
    RoundPhotographs draw(std::uint32_t seed) const;

private:
    Layout layout_ = Layout::Sets;
    std::array<QuestionFiles, ItemCount> sets_{};
    std::array<std::vector<std::filesystem::path>, ItemCount> plants_{};
};

} // namespace kvetlor
