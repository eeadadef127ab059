#pragma once

#include <array>
#include <cstddef>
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

// The botanical name of each item, in item order, for the review of a round; never an answer.
inline constexpr std::array<std::string_view, ItemCount> LatinNames{
    "Securigera varia",   "Trifolium pratense",    "Lathyrus pratensis",    "Trifolium rubens",
    "Trifolium dubium",   "Trifolium repens",      "Melilotus officinalis", "Anthyllis vulneraria",
    "Lotus corniculatus", "Onobrychis viciifolia", "Medicago sativa",       "Medicago",
    "Trifolium medium",   "Trifolium hybridum",    "Melilotus albus",       "Vicia sepium",
    "Vicia cracca",       "Medicago falcata",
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

// What a set's photographs show.
enum class PictureSubject { WholePlant, Flowers, Detail };

// The picture sets, one row each, in the order a question's photographs are loaded, put in their
// boxes and told about: the folder's digit (there is no set 1), the catalogue's flags, the quiz
// window's box by its designer name, and what a screen reader calls that box. The photographs are
// numbered for the ear as the eye meets them (left, right, the lower middle one), never named by
// the plant, which would give the answer away.
struct PictureSetRow {
    int folder;
    const std::array<int, ItemCount>& flags;
    PictureSubject subject;
    std::string_view boxName;
    std::string_view spokenName;
};

inline constexpr std::array<PictureSetRow, 3> PictureSetTable{{
    {0, HasPicture0, PictureSubject::WholePlant, "Image1", "Fotografie 1"},
    {2, HasPicture2, PictureSubject::Flowers, "Image3", "Fotografie 2"},
    {3, HasPicture3, PictureSubject::Detail, "Image2", "Fotografie 3"},
}};

// The most photographs a question shows, and so holds at once.
inline constexpr std::size_t PicturesPerQuestion = PictureSetTable.size();

// One row of PictureSetTable. Only the table's rows exist: a set cannot be made from a number,
// so no set outside the table can be asked for.
class PictureSet {
public:
    static const PictureSet Set0;
    static const PictureSet Set2;
    static const PictureSet Set3;

    // Position in the table.
    constexpr std::size_t order() const { return order_; }
    constexpr const PictureSetRow& row() const { return PictureSetTable[order_]; }
    // The folder's digit: obr/<folder>/.
    constexpr int folder() const { return row().folder; }
    constexpr PictureSubject subject() const { return row().subject; }
    constexpr std::string_view boxName() const { return row().boxName; }
    constexpr std::string_view spokenName() const { return row().spokenName; }

    friend constexpr bool operator==(PictureSet, PictureSet) = default;

private:
    constexpr explicit PictureSet(std::size_t order)
        : order_(order) {}
    friend constexpr std::array<PictureSet, PictureSetTable.size()> MakePictureSets();

    std::size_t order_;
};

constexpr std::array<PictureSet, PictureSetTable.size()> MakePictureSets() {
    std::array<PictureSet, PictureSetTable.size()> sets{PictureSet(0), PictureSet(1),
                                                        PictureSet(2)};
    return sets;
}

// Every set, in table order.
inline constexpr std::array<PictureSet, PictureSetTable.size()> PictureSets = MakePictureSets();

inline constexpr PictureSet PictureSet::Set0 = PictureSets[0];
inline constexpr PictureSet PictureSet::Set2 = PictureSets[1];
inline constexpr PictureSet PictureSet::Set3 = PictureSets[2];

constexpr bool IsItem(int item) {
    return item >= 0 && item < ItemCount;
}

// Whether item has a photograph in set; false for an index outside the catalogue.
constexpr bool HasPicture(PictureSet set, int item) {
    return IsItem(item) && set.row().flags[static_cast<std::size_t>(item)] == 1;
}

// obr/<set>/<item>.jpg, relative to the working directory, joined with the platform's separator.
std::filesystem::path PicturePath(PictureSet set, int item);

} // namespace kvetlor
