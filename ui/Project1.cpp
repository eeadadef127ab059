#include "ui/ErrorDisplay.h"
#include "ui/FormKit.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <cstdio>

namespace {

// Qt aborts when it finds no display; say so plainly instead. A platform named in
// QT_QPA_PLATFORM other than the windowing ones (offscreen, vnc, ...) needs none.
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    std::fputs("no display: kvetlor needs a graphical session (neither DISPLAY nor "
               "WAYLAND_DISPLAY is set)\n",
               stderr);
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay())
        return 1;
    QApplication application(argc, argv);
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.kvetlor.kvetlor"));
    // The program ends only on "Konec" or when one of its windows is closed, never because both
    // happen to be hidden for a moment.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kvetlor::MainIcon());

    kvetlor::MessageBoxDisplay errors;
    // The quiz window first: it is prepared at question 1 while still hidden.
    kvetlor::TForm1 form1(errors);
    kvetlor::TForm2 form2(form1, errors);
    QApplication::exec();
    return 0;
}
