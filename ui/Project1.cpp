#include "ui/ErrorDisplay.h"
#include "ui/FormKit.h"
#include "ui/QtTranslation.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTranslator qtTexts;
    kvetlor::InstallQtTranslation(qtTexts);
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
