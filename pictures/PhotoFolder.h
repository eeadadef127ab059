#pragma once

#include "quiz/Album.h"
#include "quiz/PlantNames.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvetlor {

// What a look through a folder of photographs found: its layout, the photographs it holds, and
// each thing a teacher should hear about before a round. Made on a worker thread: every call in
// it may wait on the file system. Every path in it is relative to the folder looked through.
struct FolderSurvey {
    enum class Layout {
        Sets,         // obr/ with its 0/, 2/ and 3/, files named by item number
        PlantFolders, // a folder per plant, named after it, photographs under any names
        Neither,      // no obr/ and no folder named after a plant
    };

    // A folder that names no plant, and the plant whose name is nearest to it.
    struct Unmatched {
        std::filesystem::path folder;
        int nearest = 0;
    };
    // A folder matched to a plant only once the accents are left out.
    struct Unaccented {
        std::filesystem::path folder;
        int item = 0;
    };
    // A file that is not a photograph the quiz can show, and why, in Czech (UTF-8).
    struct BadFile {
        std::filesystem::path file;
        std::string reason;
    };
    // Two files for one photograph whose names differ in case only: the one shown, the other
    // ignored.
    struct CaseTwin {
        std::filesystem::path used;
        std::filesystem::path ignored;
    };

    Layout layout = Layout::Neither;
    // The usable photographs, by paths relative to the folder.
    Album album;
    // Plants without a single usable photograph, in item order: no round asks them.
    std::vector<int> missingPlants;
    // Sets: the catalogue's files that are not there.
    std::vector<std::filesystem::path> missingFiles;
    std::vector<BadFile> badFiles;
    std::vector<Unmatched> unmatched;
    std::vector<Unaccented> withoutAccents;
    std::vector<CaseTwin> caseTwins;
    // Both obr/ and plant folders were there: obr/ is used.
    bool ignoredPlantFolders = false;

    // Every plant has photographs and no file is missing or unusable.
    bool complete() const;
};

// Looks through folder (absolute): obr/ when it is there, else its folders named after plants.
// Photographs are checked by their headers, never decoded; only regular files are opened.
FolderSurvey SurveyFolder(const std::filesystem::path& folder);

// How a folder's name is matched to a plant: MatchPlantName, or a stand-in for a test of the
// survey itself.
using PlantNameMatcher = PlantMatch (*)(std::string_view name);
FolderSurvey SurveyFolder(const std::filesystem::path& folder, PlantNameMatcher match);

// The one summary a teacher sees, in Czech (UTF-8), naming the folder as shownFolder; empty
// when the survey found nothing to tell.
std::string SurveySummary(const FolderSurvey& survey, std::string_view shownFolder);

} // namespace kvetlor
