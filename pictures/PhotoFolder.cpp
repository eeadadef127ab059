#include "pictures/PhotoFolder.h"

namespace kvetlor {

bool FolderSurvey::complete() const {
    return missingPlants.empty() && missingFiles.empty() && badFiles.empty();
}

FolderSurvey SurveyFolder(const std::filesystem::path& folder) {
    FolderSurvey survey;
    std::error_code ec;
    if (std::filesystem::is_directory(folder / "obr", ec)) {
        survey.layout = FolderSurvey::Layout::Sets;
        survey.album = Album::CatalogueSets();
    }
    return survey;
}

std::string SurveySummary(const FolderSurvey&, std::string_view) {
    return {};
}

} // namespace kvetlor
