// How the program meets the desktop: Qt's own texts in the user's language, the quiz button
// under a dark theme, the window icon at the sizes desktops use. Offscreen, under
// LANG=cs_CZ.UTF-8 (set by the test's environment).
#include "ui/ErrorDisplay.h"
#include "ui/GuideWindow.h"
#include "ui/Look.h"
#include "ui/QtTranslation.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/RecordingDisplay.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace kvetlor;

namespace {

// Reads the texts of a line edit's standard context menu, which come from Qt's own translations
// and so show which language is installed at the moment of the call.
QStringList ContextMenuTexts() {
    QLineEdit edit;
    // createStandardContextMenu hands the menu to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // Separators have no text. An action's text may carry its shortcut after a tab, as in
    // "&Undo\tCtrl+Z"; the cut leaves "&Undo", so shortcuts play no part in the comparison, while
    // the mnemonic's ampersand does.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

// The application's palette with two roles replaced in all colour groups, so that active, inactive
// and disabled buttons agree; the other roles stay as they were.
QPalette ButtonPalette(const QColor& button, const QColor& text) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

} // namespace

// Qt Test calls each _data slot once to fill a table, then runs the slot of the same name for each
// row, fetching the columns by name.
class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void qtTextsFollowTheLocale_data();
    void qtTextsFollowTheLocale();
    void contrastRatio_data();
    void contrastRatio();
    void quizButtonReadsOnEveryTheme_data();
    void quizButtonReadsOnEveryTheme();
    void windowIconHasEverySize();
    void f1ShowsTheTeachersGuide();
};

void DesktopTest::qtTextsFollowTheLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");
    const QStringList czech{"&Zpět",   "&Znovu", "&Vyjmout",  "&Kopírovat",
                            "&Vložit", "Smazat", "Vybrat vše"};
    const QStringList english{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    // The locale the program starts with comes from LANG.
    QTest::addRow("system, from LANG=cs_CZ.UTF-8") << QLocale() << czech;
    QTest::addRow("Czech") << QLocale(QLocale::Czech, QLocale::Czechia) << czech;
    QTest::addRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << english;
    QTest::addRow("Slovak, the user's language whatever it is")
        << QLocale(QLocale::Slovak, QLocale::Slovakia)
        << QStringList{"&Späť",   "Zn&ovu",    "Vys&trihnúť",  "&Kopírovať",
                       "V&ložiť", "Odstrániť", "Vybrať všetko"};
    // The fallback is the texts written in Qt's source, which are English.
    QTest::addRow("Icelandic, which Qt has no texts for: English")
        << QLocale(QLocale::Icelandic, QLocale::Iceland) << english;
}

// The translation has to be installed before the menu is built, because the line edit looks its
// texts up while creating the actions.
void DesktopTest::qtTextsFollowTheLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    QTranslator translator; // uninstalls itself at the end of the row
    InstallQtTranslation(translator, locale);
    QCOMPARE(ContextMenuTexts(), texts);
}

// Against WCAG's own figures: its extremes, and its worked greys.
void DesktopTest::contrastRatio_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::addRow("white on black, either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::addRow("equal colours") << QColor(53, 53, 53) << QColor(53, 53, 53) << 1.0;
    QTest::addRow("#767676 on white, the least grey at 4.5")
        << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    // Black has luminance 0, so the ratio is (L + 0.05) / 0.05, and 10.85 corresponds to a
    // luminance of about 0.49 for the orange.
    QTest::addRow("black on the orange") << QColor(Qt::black) << Orange << 10.85;
}

void DesktopTest::contrastRatio() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected figures are rounded to two decimals: #767676 on white comes to about 4.543
    // against the 4.54 of its row. A failure prints the computed ratio.
    QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(ContrastRatio(a, b))));
}

// keepsSystemColour tells whether the quiz button is expected to keep the theme's button colour or
// to replace it. The text column is only the theme's input; the button's own text is expected
// black in every row.
void DesktopTest::quizButtonReadsOnEveryTheme_data() {
    QTest::addColumn<QColor>("button");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("keepsSystemColour");
    QTest::addRow("light theme") << QColor(239, 239, 239) << QColor(Qt::black) << true;
    QTest::addRow("mid grey, black still reads")
        << QColor(150, 150, 150) << QColor(Qt::black) << true;
    // Either side of 4.5:1, where black text stops reading.
    QTest::addRow("grey 118, black at 4.6:1") << QColor(118, 118, 118) << QColor(Qt::black) << true;
    QTest::addRow("grey 114, black at 4.4:1")
        << QColor(114, 114, 114) << QColor(Qt::white) << false;
    QTest::addRow("dark theme") << QColor(53, 53, 53) << QColor(Qt::white) << false;
    QTest::addRow("dark blue theme") << QColor(30, 40, 80) << QColor(230, 230, 230) << false;
}

void DesktopTest::quizButtonReadsOnEveryTheme() {
    QFETCH(QColor, button);
    QFETCH(QColor, text);
    QFETCH(bool, keepsSystemColour);
    const QPalette previous = QApplication::palette();
    // The palette is set before the window is built, so the button meets the theme from its
    // construction on.
    QApplication::setPalette(ButtonPalette(button, text));
    testing::RecordingDisplay errors(testing::RecordingDisplay::Log::Silent);
    {
        // The inner block destroys the window before the previous palette comes back.
        TForm1 form1(errors);
        const auto* BitBtn1 = form1.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        QVERIFY(BitBtn1);
        const QPalette& colours = BitBtn1->palette();
        QCOMPARE(colours.color(QPalette::ButtonText), QColor(Qt::black));
        QVERIFY2(ContrastRatio(colours.color(QPalette::ButtonText),
                               colours.color(QPalette::Button)) >= 4.5,
                 qPrintable(colours.color(QPalette::Button).name()));
        // Checked in both directions: a light theme's colour must be left alone, and a dark one
        // must really be replaced. With grey 114, black reaches only about 4.4, so keeping that
        // grey fails here as well as above.
        QCOMPARE(colours.color(QPalette::Button) == button, keepsSystemColour);
    }
    QApplication::setPalette(previous);
}

void DesktopTest::windowIconHasEverySize() {
    const QIcon icon = MainIcon();
    QSet<int> sizes;
    for (const QSize size : icon.availableSizes()) {
        QCOMPARE(size.width(), size.height());
        sizes.insert(size.width());
    }
    // An exact match: a size too many fails just like a missing one.
    QCOMPARE(sizes, (QSet<int>{16, 22, 24, 32, 48, 64, 128, 256}));
    // QIcon does not scale a pixmap up, so a result of the full size shows that the icon has a
    // drawing large enough for it.
    for (const int size : sizes)
        QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    // At 32 px the program's own 16-colour drawing, pixel for pixel.
    const QImage own = QImage(QStringLiteral(":/MAINICON")).convertToFormat(QImage::Format_ARGB32);
    // Both sides are brought to the same format, so the comparison is about pixels and not about
    // how each image is stored.
    QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32), own);
}

// F1 in either window shows the guide that is installed beside the program, and Escape closes it;
// the windows themselves keep Escape doing nothing.
void DesktopTest::f1ShowsTheTeachersGuide() {
    // KVETLOR_GUIDE has to be a string literal with the path of the guide's source text.
    QFile source(QStringLiteral(KVETLOR_GUIDE));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(source.readAll());
    // Makes sure the file read is the guide, so that the comparison below cannot succeed on two
    // empty texts.
    QVERIFY(guide.startsWith(QStringLiteral("# Kvetlor")));
    QCOMPARE(GuideWindow::Text(), guide);

    testing::RecordingDisplay errors(testing::RecordingDisplay::Log::Silent);
    // form2 takes a reference to form1, so form1 is built first and is told of its start window
    // afterwards. Destruction runs in reverse, with errors outliving both windows.
    TForm1 form1(errors);
    TForm2 form2(form1, errors);
    form1.setStartWindow(&form2);
    for (QWidget* window : {static_cast<QWidget*>(&form2), static_cast<QWidget*>(&form1)}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F1);
        // Searched among the descendants of the window that got the key, so a guide belonging to
        // the other window would not be found.
        auto* shown = window->findChild<GuideWindow*>();
        QVERIFY(shown != nullptr);
        QTRY_VERIFY(shown->isVisible());
        QVERIFY(shown->windowTitle().contains(QStringLiteral("Návod pro učitele")));
        const auto* text = shown->findChild<QTextBrowser*>();
        QVERIFY(
            text->toPlainText().contains(QStringLiteral("Jak připravit složku s fotografiemi")));
        // Escape is sent to the guide, not to the window behind it, which must still be visible
        // once the guide has gone.
        QTest::keyClick(shown, Qt::Key_Escape);
        QTRY_VERIFY(!shown->isVisible());
        QVERIFY(window->isVisible());
    }
}

// Supplies main with the application object that the widgets, palettes and pixmaps need before the
// first slot runs.
QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
