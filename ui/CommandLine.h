#pragma once

#include <QString>
#include <QStringList>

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
    QString folder; // the folder holding obr/, absolute
    QString output; // for standard output: help or version
    QString error;  // for standard error
};

// kvetlor [--choose-folder] [SLOŽKA], --help, --version. arguments[0] is the program.
// A refused folder, an unknown option or a surplus argument ends with exit code 2.
StartRequest ReadCommandLine(const QStringList& arguments);

// argv as the program's arguments, in the locale's encoding.
QStringList ArgumentsOf(int argc, char* argv[]);

} // namespace kvetlor
