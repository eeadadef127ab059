#pragma once

#include "pictures/PhotoFolder.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileSystemCall.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace kvetlor {

// The verdict on a folder the quiz is asked to run in. Accepted: folder is the absolute path
// of the folder that holds obr/ or the plant folders, as the bytes the file system knows it by,
// and survey what a look through it found. Refused: refusal says, in Czech, what was looked for
// and where; answered is false when the folder did not answer at all.
struct FolderCheck {
    std::filesystem::path folder;
    QString refusal;
    bool answered = true;
    FolderSurvey survey;

    bool accepted() const { return refusal.isEmpty(); }
    // The survey's summary for the teacher; empty when there is nothing to tell.
    QString summary() const;
};

// Accepts a folder holding obr/, or an obr/ folder itself (it has 0/, 2/ or 3/ and is its
// parent's obr/), which stands for its parent, or a folder holding folders named after plants;
// and looks through its photographs (SurveyFolder). Refuses a missing or unreadable folder, a
// file, a folder that is none of these, and one without a single photograph to show. The folder
// is looked at on a thread of its own (AskFileSystem): one that has not answered within limit,
// or whose photographs have not all been looked at within SurveyLimit, is refused as not
// answering.
FolderCheck CheckStartFolder(const std::filesystem::path& path,
                             std::chrono::milliseconds limit = FolderAnswerTimeout);

// How long the look through a folder's photographs may take: their headers only, hundreds of
// files on a slow share.
inline constexpr std::chrono::milliseconds SurveyLimit = 3 * FolderAnswerTimeout;

// A path as the user reads it: UTF-8 as it is, other names decoded as the pictures' messages do.
QString ShownPath(const std::filesystem::path& path);

// A folder dialog: shown at startFolder, it returns the chosen folder, or nothing on cancel.
using FolderDialog = std::function<QString(const QString& startFolder)>;

// The platform's own folder dialog.
QString PlatformFolderDialog(const QString& startFolder);

// Where the chooser's last folder is kept: ~/.config/kvetlor/kvetlor.conf.
QString ChooserSettingsFile();

// The settings file is read only when it is a regular file of at most this size: it holds one
// folder's name.
inline constexpr qint64 MaxSettingsBytes = 64 * 1024;

// Asks dialog for a folder until one is accepted, showing each refusal on errors first.
// Returns the accepted folder's check (as CheckStartFolder gives it), or one with no folder when
// cancelled. The
// dialog opens where it was last closed, which settingsFile keeps, or at the home folder when
// that folder does not answer. Every look at the file system (the settings, the folders) is
// made on a thread of its own and waited for at most limit.
FolderCheck ChooseStartFolder(const FolderDialog& dialog, ErrorDisplay& errors,
                              const QString& settingsFile,
                              std::chrono::milliseconds limit = FolderAnswerTimeout);

// The working directory has no obr/: the box that says so once, at start, and how to choose.
QString MissingPictureFolderMessage(const QString& folder);
// The working directory's obr/ does not answer: the same box for that.
QString NotAnsweringPictureFolderMessage(const QString& pictureFolder);

// Stands in front of the error display when the working directory has no obr/ at start, or its
// obr/ does not answer: tells so once, then keeps back every "Cannot open file" or "neodpovídá"
// box for a photograph under that obr/ while it is still missing or silent. Other messages pass
// unchanged. obr/ is looked at on a thread of its own, never for longer than limit.
class MissingFolderFilter final : public ErrorDisplay {
public:
    // Looks at workingDirectory's obr/ at once and shows the start box on next when it is missing
    // or does not answer.
    MissingFolderFilter(ErrorDisplay& next, const std::filesystem::path& workingDirectory,
                        std::chrono::milliseconds limit = FolderAnswerTimeout);

protected:
    void present(const QString& title, const QString& text) override;

private:
    // Whether obr/ is a folder now; nothing when the look did not answer, or an earlier one is
    // still waiting.
    std::optional<bool> pictureFolderThere();

    ErrorDisplay& next_;
    std::filesystem::path pictures_;
    std::chrono::milliseconds limit_;
    // How the boxes kept back begin: the photographs' messages naming obr/; none when it was
    // there at start.
    QStringList keptBack_;
    // Set while a look at obr/ has not returned.
    std::shared_ptr<std::atomic<bool>> looking_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace kvetlor
