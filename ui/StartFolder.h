#pragma once

#include "ui/ErrorDisplay.h"

#include <QString>
#include <functional>

class QSettings;

namespace kvetlor {

// The verdict on a folder the quiz is asked to run in. Accepted: folder is the absolute path
// of the folder that holds obr/. Refused: refusal says, in Czech, what was looked for and where.
struct FolderCheck {
    QString folder;
    QString refusal;

    bool accepted() const { return refusal.isEmpty(); }
};

// Accepts a folder holding obr/, or an obr/ folder itself (it has 0/, 2/ or 3/ and is its
// parent's obr/), which stands for its parent. Refuses a missing or unreadable folder, a file,
// and a folder that is neither.
FolderCheck CheckStartFolder(const QString& path);

// A folder dialog: shown at startFolder, it returns the chosen folder, or nothing on cancel.
using FolderDialog = std::function<QString(const QString& startFolder)>;

// The platform's own folder dialog.
QString PlatformFolderDialog(const QString& startFolder);

// Asks dialog for a folder until one is accepted, showing each refusal on errors first.
// Returns the accepted folder (as CheckStartFolder gives it), or nothing when cancelled. The
// dialog opens where it was last closed, which settings keep.
QString ChooseStartFolder(const FolderDialog& dialog, ErrorDisplay& errors, QSettings& settings);

// The working directory has no obr/: the box that says so once, at start, and how to choose.
QString MissingPictureFolderMessage(const QString& folder);

// Stands in front of the error display when the working directory has no obr/ at start: tells
// so once, then keeps back every "Cannot open file" box for a photograph under that obr/ while
// it is still missing. Other messages pass unchanged.
class MissingFolderFilter final : public ErrorDisplay {
public:
    // Checks workingDirectory at once and shows the start box on next when obr/ is missing.
    MissingFolderFilter(ErrorDisplay& next, const QString& workingDirectory);

protected:
    void present(const QString& title, const QString& text) override;

private:
    ErrorDisplay& next_;
    QString pictureFolder_; // absolute obr/ that was missing at start; empty when it was there
};

} // namespace kvetlor
