#pragma once

#include <span>
#include <string_view>

namespace kvetlor {

// How a folder's name names a plant.
enum class NameMatch {
    None,           // no plant: item is the nearest plant's name, to suggest
    Exact,          // the plant's name, in any case, composed or not, with or without parentheses
    WithoutAccents, // the only plant whose name it is once accents are left out
};

struct PlantMatch {
    NameMatch how = NameMatch::None;
    int item = 0;

    friend bool operator==(const PlantMatch&, const PlantMatch&) = default;
};

// The plant a folder named name (UTF-8 bytes as the file system gives them; not UTF-8 matches
// nothing) holds the photographs of. Compared after Unicode normalisation, regardless of case
// and of the parentheses around the catalogue's names; leading and trailing spaces do not
// count. A name without its accents is matched when exactly one plant fits. The nearest plant
// is the one fewest letters away once accents are left out; a name that is not UTF-8 (say, one
// unpacked from an archive made in another code page) still gets one.
PlantMatch MatchPlantName(std::string_view name);

// The same against names (UTF-8), item by item, in place of the catalogue's.
PlantMatch MatchPlantName(std::string_view name, std::span<const std::string_view> names);

} // namespace kvetlor
