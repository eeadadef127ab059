/*
 * Builds a path without consulting the flags: folder 2, item 12 give obr/2/12.jpg.
 */
#include "quiz/Catalogue.h"

#include <string>

namespace kvetlor {

std::filesystem::path PicturePath(PictureSet set, int item) {
    return std::filesystem::path("obr") / std::to_string(set.folder()) /
           (std::to_string(item) + ".jpg");
}

} // namespace kvetlor
