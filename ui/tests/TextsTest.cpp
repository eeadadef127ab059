// What the windows compute without showing anything: the error box's text, the application's
// title, where a window is placed and the catalogue's names as the answers are compared.
#include "quiz/Catalogue.h"
#include "ui/ErrorDisplay.h"
#include "ui/Unit1.h"
#include "ui/tests/QuizWindows.h"

#include <QTest>

using namespace kvetlor;
using kvetlor::testing::Text;

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addRow("plain") << "JPEG error #53"
                               << "JPEG error #53.";
        QTest::addRow("empty") << ""
                               << "";
        QTest::addRow("full stop") << "Done."
                                   << "Done.";
        QTest::addRow("space") << "Done "
                               << "Done ";
        QTest::addRow("parenthesis") << "(x)"
                                     << "(x)";
        QTest::addRow("exclamation") << "x!"
                                     << "x!";
        QTest::addRow("comma") << "x,"
                               << "x,";
        QTest::addRow("hyphen") << "x-"
                                << "x-";
        QTest::addRow("quote") << "file \"a\""
                               << "file \"a\"";
        QTest::addRow("slash is above") << "a/"
                                        << "a/.";
        QTest::addRow("letter with caron") << "Chyba č"
                                           << "Chyba č.";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void applicationTitle_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addRow("upper case") << "QUIZ.EXE"
                                    << "Quiz";
        QTest::addRow("with folder") << "/usr/bin/Kvetlor"
                                     << "Kvetlor";
        QTest::addRow("first letter kept") << "kVETLOR"
                                           << "kvetlor";
        QTest::addRow("first full stop") << "Kvet.lor.bin"
                                         << "Kvet";
        QTest::addRow("nothing before the stop") << ".kvetlor"
                                                 << "";
    }
    void applicationTitle() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(file), title);
    }

    // Centred in the screen's free area, but never with the title bar above or left of it.
    void placeInArea_data() {
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");
        QTest::addRow("centred") << QSize(392, 183) << QRect(0, 0, 1280, 1024) << QPoint(444, 420);
        QTest::addRow("below a top panel")
            << QSize(392, 183) << QRect(0, 30, 1280, 994) << QPoint(444, 435);
        QTest::addRow("right of a left panel")
            << QSize(100, 100) << QRect(50, 0, 250, 300) << QPoint(125, 100);
        QTest::addRow("larger than the area")
            << QSize(1020, 610) << QRect(0, 0, 640, 512) << QPoint(0, 0);
        QTest::addRow("wider only")
            << QSize(1020, 100) << QRect(10, 20, 640, 512) << QPoint(10, 226);
    }
    void placeInArea() {
        QFETCH(QSize, outer);
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(PlaceInArea(outer, area), place);
    }

    void catalogueNamesArePrecomposed() {
        for (const auto& names : {ItemNames, ListNames})
            for (std::string_view name : names)
                QCOMPARE(Text(name).normalized(QString::NormalizationForm_C), Text(name));
    }
};

QTEST_MAIN(TextsTest)
#include "TextsTest.moc"
