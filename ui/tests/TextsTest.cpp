// What the windows compute without showing anything: the error box's text, the application's
// title, where a window is placed and how far it shrinks on a small screen, and the catalogue's
// names as the answers are compared.
#include "quiz/Catalogue.h"
#include "ui/ErrorDisplay.h"
#include "ui/Look.h"
#include "ui/ScreenFit.h"
#include "ui/Unit1.h"
#include "ui/tests/QuizWindows.h"

#include <QFontMetricsF>
#include <QTest>

using namespace kvetlor;
using kvetlor::testing::Text;

// Checks plain functions by calling them with fixed inputs, without opening a window. A slot
// ending in _data fills a table, and Qt Test then runs the slot of the same base name once for
// each row; slots without such a partner run once. No state is kept between slots, so each can run
// alone. The expected values are exact, down to the pixel, so a change in how a function rounds
// shows up here.
class TextsTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fit one rule: a full stop is added when the last character's code is above that of
    // the full stop itself. Space, quote, parenthesis, comma and hyphen lie below it and stay as
    // they are, while the slash, the very next code, gets one, as do digits and č. Empty text
    // stays empty.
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
        // The name and type must match a column added in the _data slot, or the test aborts when
        // it runs.
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    // Together the rows ask for the folder to be dropped, the rest cut at its first full stop, and
    // all but the first letter put in lower case. The first letter keeps its case, so kVETLOR
    // gives kvetlor.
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
        // (1280 - 392) / 2 is 444, and (1024 - 183) / 2 is 420.5, rounded down to 420.
        QTest::addRow("centred") << QSize(392, 183) << QRect(0, 0, 1280, 1024) << QPoint(444, 420);
        // The area's own origin counts: 30 + (994 - 183) / 2 rounds down to 435.
        QTest::addRow("below a top panel")
            << QSize(392, 183) << QRect(0, 30, 1280, 994) << QPoint(444, 435);
        QTest::addRow("right of a left panel")
            << QSize(100, 100) << QRect(50, 0, 250, 300) << QPoint(125, 100);
        QTest::addRow("larger than the area")
            << QSize(1020, 610) << QRect(0, 0, 640, 512) << QPoint(0, 0);
        // Each axis is held back separately: x stops at the area's left edge, 10, while y is still
        // centred at 20 + (512 - 100) / 2 = 226.
        QTest::addRow("wider only")
            << QSize(1020, 100) << QRect(10, 20, 640, 512) << QPoint(10, 226);
    }
    void placeInArea() {
        QFETCH(QSize, outer);
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(PlaceInArea(outer, area), place);
    }

    // The largest factor at which the client area and the frame fit, the same on both axes.
    void fitScale_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<double>("scale");
        const QSize quiz(1018, 589);
        // Left, top, right, bottom: with this frame the quiz window measures 1020 by 610 outside.
        const QMargins openbox(1, 20, 1, 1);
        QTest::addRow("room") << quiz << openbox << QSize(1366, 741) << 1.0;
        QTest::addRow("just fits") << quiz << openbox << QSize(1020, 610) << 1.0;
        // The frame keeps its size and only the client area shrinks: 609 - 21 leaves 588 of 589
        // rows.
        QTest::addRow("a pixel short") << quiz << openbox << QSize(1020, 609) << 588.0 / 589;
        // Row names are printf formats, so a percent sign is written twice. Here 592 - 17 leaves
        // 575 rows.
        QTest::addRow("125 %%, short in height")
            << quiz << QMargins(1, 16, 1, 1) << QSize(1092, 592) << 575.0 / 589;
        QTest::addRow("short in width")
            << quiz << QMargins(2, 0, 2, 0) << QSize(800, 1000) << 796.0 / 1018;
        // The smaller ratio wins: 611 / 1018 is about 0.60, 500 / 589 about 0.85.
        QTest::addRow("short in both, width more")
            << quiz << QMargins() << QSize(611, 500) << 611.0 / 1018;
        QTest::addRow("short in both, height more")
            << quiz << QMargins() << QSize(900, 400) << 400.0 / 589;
        // The width alone would ask for 398 / 1018, about 0.39, so the lower limit takes over.
        QTest::addRow("too small to read") << quiz << openbox << QSize(400, 300) << MinFitScale;
        // A default QSize is invalid and counts as empty; the scale then stays 1.
        QTest::addRow("no screen") << quiz << openbox << QSize() << 1.0;
    }
    void fitScale() {
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(QSize, area);
        QFETCH(double, scale);
        const double fitted = FitScale(client, frame, area);
        // QCOMPARE allows doubles a tiny relative difference, so the order of the divisions
        // doesn't matter. At the lower limit the window may exceed the area, which is why the
        // check below leaves that case out.
        QCOMPARE(fitted, scale);
        // Shrunk, it fits with its frame, to the pixel.
        if (fitted > MinFitScale && !area.isEmpty()) {
            // For the 125 % row this gives 993 by 575, and 995 by 592 with the frame, exactly the
            // area's height.
            const QSize outer = Scaled(client, fitted).grownBy(frame);
            QVERIFY(outer.width() <= area.width() && outer.height() <= area.height());
        }
    }

    // Controls that meet as designed still meet when shrunk, and keep their proportions.
    void scaledPlaces() {
        const double scale = 479.0 / 589;
        const QRect photos(8, 16, 785, 553);
        const QRect answer(808, 16, 185, 177);
        const QRect left = Scaled(QRect(11, 16, 341, 529), scale);
        const QRect right = Scaled(QRect(352, 16, 409, 529), scale);
        // QRect's right() is the last column inside, hence the + 1. Rounding position and width
        // down separately would give 8 + 277 = 285 against 286, a gap of one pixel.
        QCOMPARE(left.right() + 1, right.left());
        QVERIFY(Scaled(photos, scale).right() < Scaled(answer, scale).left());
        QCOMPARE(Scaled(photos, 1.0), photos);
        QCOMPARE(Scaled(QRect(100, 200, 400, 300), 0.5), QRect(50, 100, 200, 150));
        // The width comes to about 827.9 and must be rounded down.
        QCOMPARE(Scaled(QSize(1018, 589), scale), QSize(827, 479));
    }

    // The windows' texts take no more room in a shrunk font than their share of the designer's.
    void scaledFontsFit_data() {
        QTest::addColumn<double>("scale");
        QTest::addRow("125 %%") << 575.0 / 589;
        QTest::addRow("150 %%") << 479.0 / 589;
        QTest::addRow("twice") << 359.0 / 589;
        QTest::addRow("least") << MinFitScale;
    }
    void scaledFontsFit() {
        QFETCH(double, scale);
        const QStringList texts{QStringLiteral("Začátečník"),
                                QStringLiteral("Pokročilý"),
                                QStringLiteral("Start page"),
                                QStringLiteral("   Obtížnost   "),
                                QStringLiteral("Přehled chyb"),
                                QStringLiteral("  Chyb: 18/18"),
                                Text(ItemNames[0]),
                                QStringLiteral("Začátečník: Skore: 18 / 18")};
        for (const QFont& design : {TimesBoldItalic(), PixelFont(QStringLiteral("Arial"), 21, true),
                                    PixelFont(QStringLiteral("Arial"), 13, false),
                                    PixelFont(QStringLiteral("Arial"), 16, false),
                                    PixelFont(QStringLiteral("MS Sans Serif"), 11, false)}) {
            QFont shrunk = design;
            shrunk.setPixelSize(ScaledFontPixels(design, scale));
            // Sizes are whole pixels, so 21 at 479 / 589, about 17.08, may become 17 at most. The
            // design fonts must be set in pixels, since pixelSize() is -1 for a font set in
            // points.
            QVERIFY(shrunk.pixelSize() <= design.pixelSize() * scale);
            const QFontMetricsF designed(design);
            const QFontMetricsF metrics(shrunk);
            // Glyph metrics need not shrink in step with the pixel size, so height and text widths
            // are measured as well.
            QVERIFY2(metrics.height() <= designed.height() * scale, qPrintable(design.family()));
            for (const QString& text : texts)
                QVERIFY2(metrics.horizontalAdvance(text) <=
                             designed.horizontalAdvance(text) * scale,
                         qPrintable(QStringLiteral("%1 in %2 at %3 pixels")
                                        .arg(text, design.family())
                                        .arg(shrunk.pixelSize())));
        }
    }

    void catalogueNamesArePrecomposed() {
        // The braces compile only while both tables have the same type. Precomposed means č is one
        // character, not c followed by a combining caron; the two look alike but compare as
        // different.
        for (const auto& names : {ItemNames, ListNames})
            for (std::string_view name : names)
                QCOMPARE(Text(name).normalized(QString::NormalizationForm_C), Text(name));
    }
};

// Supplies main() with the application object that fonts need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TextsTest)
#include "TextsTest.moc"
