#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace kvetlor {

inline constexpr int ItemCount = 18;

// The one correct answer of each item, in item order. Texts are UTF-8.
inline constexpr std::array<std::string_view, ItemCount> ItemNames{
    "Čičorka pestrá",     "Jetel luční",
    "Hrachor luční",      "Jetel nachový",
    "Jetel pochybný",     "Jetel plazivý",
    "Komonice lékařská",  "Úročník lékařský",
    "Štírovník růžkatý",  "Vičenec ligrus",
    "Vojtěška setá",      "Tolice",
    "(jetel prostřední)", "(jetel zvrhlý švédský)",
    "(komonice bílá)",    "(vikev plotní)",
    "(vikev ptačí)",      "(vojtěška srpovitá)",
};

// The beginner's drop-down order. A fixed table, not a sort: the first twelve run by their base
// letters with diacritics ignored (Š after Komonice, Ú after Tolice), which no collation gives.
inline constexpr std::array<std::string_view, ItemCount> ListNames{
    "Čičorka pestrá",     "Hrachor luční",          "Jetel luční",
    "Jetel nachový",      "Jetel plazivý",          "Jetel pochybný",
    "Komonice lékařská",  "Štírovník růžkatý",      "Tolice",
    "Úročník lékařský",   "Vičenec ligrus",         "Vojtěška setá",
    "(jetel prostřední)", "(jetel zvrhlý švédský)", "(komonice bílá)",
    "(vikev plotní)",     "(vikev ptačí)",          "(vojtěška srpovitá)",
};

// 1 where the item has a photograph in that set.
inline constexpr std::array<int, ItemCount> HasPicture0{1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                        1, 1, 1, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<int, ItemCount> HasPicture2{1, 1, 1, 1, 0, 1, 0, 1, 1,
                                                        1, 1, 0, 1, 1, 1, 1, 1, 1};
inline constexpr std::array<int, ItemCount> HasPicture3{0, 0, 1, 0, 0, 1, 0, 0, 1,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0};

// A picture folder; the value is the folder's digit. There is no set 1.
enum class PictureSet : int { Set0 = 0, Set2 = 2, Set3 = 3 };

// The sets in the order their pictures are loaded for a question.
inline constexpr std::array<PictureSet, 3> PictureSets{PictureSet::Set0, PictureSet::Set2,
                                                       PictureSet::Set3};

constexpr bool IsItem(int item) {
    return item >= 0 && item < ItemCount;
}

// Whether item has a photograph in set; false for an index outside the catalogue.
constexpr bool HasPicture(PictureSet set, int item) {
    if (!IsItem(item))
        return false;
    const auto& flags = set == PictureSet::Set0   ? HasPicture0
                        : set == PictureSet::Set2 ? HasPicture2
                                                  : HasPicture3;
    return flags[static_cast<std::size_t>(item)] == 1;
}

// obr/<set>/<item>.jpg, relative to the working directory, joined with the platform's separator.
std::filesystem::path PicturePath(PictureSet set, int item);

} // namespace kvetlor
