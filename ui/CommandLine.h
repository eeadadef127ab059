#pragma once

#include "ui/FileSystemCall.h"
#include "ui/StartFolder.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <string>

namespace kvetlor {

// What the command line asks of the program; read before any window exists, so --help,
// --version and every refusal work without a display.
struct StartRequest {
    enum class Action {
        Quiz,         // the quiz, in folder (or where the program was started when it is empty)
        ChooseFolder, // the folder chooser first, then the quiz
        Exit,         // end at once with exitCode
    };
    Action action = Action::Quiz;
    int exitCode = 0;
    std::filesystem::path
        folder;        // the folder of the photographs, absolute, as the file system's bytes
    FolderCheck check; // what the look through folder found
    QString output;    // for standard output: help, version or a folder's report
    QString error;     // for standard error
};

// kvetlor [--choose-folder] [SLOŽKA], kvetlor --check SLOŽKA, --help, --version. arguments[0]
// is the program. --check reports on a folder of photographs without a display and ends with 0
// when it is complete, 1 when something is missing and 2 when it is refused.
// A refused folder, an unknown option or a surplus argument ends with exit code 2, and so does a
// folder that has not answered within limit.
StartRequest ReadCommandLine(const QStringList& arguments,
                             std::chrono::milliseconds limit = FolderAnswerTimeout);

// argv as the program's arguments: UTF-8 decoded, and every byte that is no part of UTF-8 (a
// folder named on an older system) kept as a lone surrogate, U+DC00 plus the byte, so that
// ArgumentBytes gives the very bytes back.
QStringList ArgumentsOf(int argc, char* argv[]);
QString ArgumentText(const std::string& bytes);
std::string ArgumentBytes(const QString& text);

} // namespace kvetlor
