#include "quiz/PlantNames.h"

#include "quiz/Catalogue.h"

namespace kvetlor {

PlantMatch MatchPlantName(std::string_view name) {
    for (int item = 0; item < ItemCount; ++item)
        if (ItemNames[static_cast<std::size_t>(item)] == name)
            return {NameMatch::Exact, item};
    return {NameMatch::None, 0};
}

} // namespace kvetlor
