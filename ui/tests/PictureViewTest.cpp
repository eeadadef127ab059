// The picture view: a photograph enlarged in the start window, maximised, closed by a click or by
// the focus passing back to the quiz window, and what its copy of the photograph holds. Offscreen.
#include "pictures/JpegCodec.h"
#include "pictures/PictureBox.h"
#include "pictures/tests/Fixtures.h"
#include "pictures/tests/QtFixtures.h"
#include "quiz/Catalogue.h"
#include "ui/Look.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace kvetlor;
using namespace kvetlor::testing;

namespace {

// One notch of the wheel (or several) over box at point.
void Wheel(PictureBox& box, QPoint at, int notches = 1) {
    QWheelEvent turn(at, box.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &turn);
}

// Where point of the box lies in the photograph shown in it, as a fraction of its size.
QPointF InPhotograph(const PictureBox& box, QPoint point) {
    const QRect shown = box.shownRect();
    return {double(point.x() - shown.x()) / shown.width(),
            double(point.y() - shown.y()) / shown.height()};
}

} // namespace

class PictureViewTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    void pictureViewOpensAndCloses() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QVERIFY(w.form2.isVisible());
        QCOMPARE(w.form2.windowTitle(), QStringLiteral("Detajl"));
        QTRY_VERIFY(w.form2.isMaximized());
        QVERIFY(enlarged->isVisible());
        QVERIFY(enlarged->picture().sharesDataWith(w.box(PictureSet::Set0)->picture()));
        QTRY_COMPARE(enlarged->size(), w.form2.frameGeometry().size());
        QVERIFY(!w.get<QGroupBox>(w.form2, "GroupBox1")->isVisible());
        QVERIFY(!w.get<QGroupBox>(w.form2, "GroupBox2")->isVisible());
        QVERIFY(w.form1.isVisible());

        // A restore by the window manager leaves it maximised.
        w.form2.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(w.form2.isMaximized());

        // A click on the enlarged photograph hides it.
        QTest::mouseClick(enlarged, Qt::LeftButton);
        QVERIFY(!w.form2.isVisible());

        // Focus passing into the quiz window hides it too. A view left minimised comes back.
        w.form2.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
        QTest::mouseClick(w.box(PictureSet::Set2), Qt::LeftButton);
        QVERIFY(!w.form2.isMinimized());
        QVERIFY(enlarged->picture().sharesDataWith(w.box(PictureSet::Set2)->picture()));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        QVERIFY(!w.form2.isVisible());

        // The next result panel is back at its size, without the photograph.
        QVERIFY(FinishRound(w));
        QVERIFY(!w.form2.isMaximized());
        QCOMPARE(w.form2.windowTitle(), QStringLiteral("Start page"));
        QVERIFY(!enlarged->isVisible());
        QCOMPARE(enlarged->size(), QSize(0, 0));
        QTRY_COMPARE(w.form2.size(), QSize(392, 183));
    }

    // A photograph three times the screen's size: + and the wheel zoom it, about the middle and
    // the pointer, up to one of its pixels per pixel and no further, those pixels decoded for
    // the part in view; 0 brings back the fitted view exactly. A drag pans it, never leaving a
    // gap at a side, and does not close the view; a click that moves less than the drag
    // distance still does.
    void zoomInThePictureView() {
        const QSize photo(2400, 1800);
        const std::vector<std::uint8_t> bytes =
            EncodeJpeg(testing::PhotoLike(photo.width(), photo.height(), 48), {92, false, true});
        f_.folder().write(PictureSet::Set0, 0, bytes);
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        auto* view = w.get<PictureBox>(w.form2, "Image1");
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        QTRY_COMPARE(view->size(), w.form2.frameGeometry().size());
        const QImage fittedLook = view->grab().toImage();
        const QRect fitted = view->shownRect();
        const PictureRect placed = view->pictureRect();
        QCOMPARE(fitted, QRect(placed.x, placed.y, placed.w, placed.h));
        const double fittedZoom = view->zoom();
        QVERIFY(fittedZoom < 0.5);

        // About the middle, up to full resolution and no further.
        const QPoint middle = view->rect().center();
        const QPointF underMiddle = InPhotograph(*view, middle);
        Press(w.form2, Qt::Key_Plus);
        QVERIFY(std::abs(view->zoom() - fittedZoom * 1.25) < 1e-9);
        QVERIFY((InPhotograph(*view, middle) - underMiddle).manhattanLength() <
                2.0 / fittedZoom / photo.width());
        for (int i = 0; i < 12; ++i)
            Press(w.form2, i % 2 ? Qt::Key_Plus : Qt::Key_Equal);
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->shownRect().size(), photo);
        // What is in view is the photograph's own pixels, once they come.
        QTRY_VERIFY(view->regionShown());
        const DecodeResult full = DecodeJpeg(bytes.data(), bytes.size());
        QVERIFY(full.image != nullptr);
        const QImage look = view->grab().toImage();
        const QRect shown = view->shownRect();
        double difference = 0;
        int samples = 0;
        for (int y = 3; y < look.height(); y += 37)
            for (int x = 5; x < look.width(); x += 41, ++samples) {
                const QColor seen = look.pixelColor(x, y);
                const std::uint8_t* own =
                    &full.image->pixels[(std::size_t(y - shown.y()) * std::size_t(photo.width()) +
                                         std::size_t(x - shown.x())) *
                                        3];
                difference += std::abs(seen.red() - own[0]) + std::abs(seen.green() - own[1]) +
                              std::abs(seen.blue() - own[2]);
            }
        QVERIFY2(difference / samples < 3, qPrintable(QString::number(difference / samples)));

        // 0: exactly the fitted view again.
        Press(w.form2, Qt::Key_0);
        QCOMPARE(view->shownRect(), fitted);
        QCOMPARE(view->zoom(), fittedZoom);
        QCOMPARE(view->grab().toImage(), fittedLook);

        // The wheel, about the pointer; far enough, to full resolution and no further; back out
        // to fitted, no smaller.
        const QPoint pointer(fitted.x() + fitted.width() / 5, fitted.y() + fitted.height() / 3);
        const QPointF underPointer = InPhotograph(*view, pointer);
        // Two notches: larger than the window both ways, so that nothing centres it.
        Wheel(*view, pointer, 2);
        QVERIFY(std::abs(view->zoom() - fittedZoom * 1.25 * 1.25) < 1e-9);
        QVERIFY((InPhotograph(*view, pointer) - underPointer).manhattanLength() <
                2.0 / fittedZoom / photo.width());
        Wheel(*view, pointer, 30);
        QCOMPARE(view->zoom(), 1.0);
        Press(w.form2, Qt::Key_Minus);
        QVERIFY(std::abs(view->zoom() - 1 / 1.25) < 1e-9);
        Wheel(*view, pointer, -30);
        QCOMPARE(view->shownRect(), fitted);
        Wheel(*view, pointer, 30);

        // A drag pans, and leaves the view open.
        const QRect before = view->shownRect();
        const QPoint start = middle;
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        QTest::mouseMove(view, start + QPoint(20, 15));
        QTest::mouseMove(view, start + QPoint(40, 30));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(40, 30));
        QVERIFY(w.form2.isVisible());
        QCOMPARE(view->shownRect(), before.translated(40, 30));
        Press(w.form2, Qt::Key_Left);
        QVERIFY(view->shownRect().x() > before.x() + 40);
        // Dragged far either way, the photograph still covers the window: the client area, which
        // the box reaches beyond.
        const QRect window = view->rect() & w.form2.rect();
        for (const QPoint far : {QPoint(5000, 5000), QPoint(-5000, -5000)}) {
            QTest::mousePress(view, Qt::LeftButton, {}, start);
            QTest::mouseMove(view, start + far / 2);
            QTest::mouseMove(view, start + far);
            QTest::mouseRelease(view, Qt::LeftButton, {}, start + far);
            QVERIFY(view->shownRect().contains(window));
            QVERIFY(view->shownRect().topLeft() == window.topLeft() ||
                    view->shownRect().bottomRight() == window.bottomRight());
        }
        QVERIFY(w.form2.isVisible());

        // A click that moves less than the drag distance closes it, as any click.
        const int slack = QApplication::startDragDistance() - 1;
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        QTest::mouseMove(view, start + QPoint(slack, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(slack, 0));
        QVERIFY(!w.form2.isVisible());
        QVERIFY(view->picture().isNull());
    }

    // Decoded photographs live only as long as a box on screen shows them: the picture view's
    // copy goes when the view is closed.
    // Without a mouse: Tab reaches the photographs after the answer and the button, the focused
    // one is framed, Enter or Space opens it, and Escape or Enter closes it back to the quiz with
    // the focus where it was.
    void pictureViewByKeyboard() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");
        auto* frame = w.get<QWidget>(w.form1, "PhotographFocus");
        // Question 1 shows sets 0 and 2; set 3's box is hidden and skipped.
        const std::vector<std::pair<PictureSet, Qt::Key>> steps{{PictureSet::Set0, Qt::Key_Return},
                                                                {PictureSet::Set2, Qt::Key_Space}};
        QWidget* focus = QApplication::focusWidget();
        QCOMPARE(focus, static_cast<QWidget*>(w.list()));
        Press(w.form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.quizButton()));
        for (const auto& [set, opening] : steps) {
            const QImage before = w.form1.grab().toImage();
            Press(w.form1, Qt::Key_Tab);
            PictureBox* photograph = w.box(set);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(photograph));
            QTRY_VERIFY(frame->isVisible());
            QVERIFY(frame->geometry().contains(photograph->geometry()));
            // The frame stands out from what was there before around the photograph.
            const QImage after = w.form1.grab().toImage();
            const QRect ring =
                photograph->geometry()
                    .adjusted(-1, -1, 0, 0)
                    .translated(photograph->parentWidget()->mapTo(&w.form1, QPoint(0, 0)));
            int marked = 0;
            for (int x = ring.left(); x <= ring.right(); ++x)
                for (int y : {ring.top(), ring.bottom() + 1})
                    marked += ContrastRatio(after.pixelColor(x, y), before.pixelColor(x, y)) >= 3;
            QVERIFY2(marked > ring.width(), qPrintable(QString::number(marked)));

            Press(w.form1, opening);
            QVERIFY(QTest::qWaitForWindowActive(&w.form2));
            QCOMPARE(w.form2.windowTitle(), QStringLiteral("Detajl"));
            QVERIFY(enlarged->picture().sharesDataWith(photograph->picture()));
            Press(w.form2, set == PictureSet::Set0 ? Qt::Key_Escape : Qt::Key_Return);
            QVERIFY(!w.form2.isVisible());
            QVERIFY(QTest::qWaitForWindowActive(&w.form1));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(photograph));
        }
        // Escape in the quiz window itself still does nothing.
        Press(w.form1, Qt::Key_Escape);
        QVERIFY(w.form1.isVisible());
        QVERIFY(!w.form2.isVisible());
    }

    void decodedPicturesOutliveNoBox() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");
        auto held = [&] {
            std::vector<std::weak_ptr<const DecodedImage>> images;
            for (PictureSet set : PictureSets)
                if (w.box(set)->isVisibleTo(&w.form1)) {
                    w.box(set)->picture().decode();
                    images.push_back(w.box(set)->picture().decodedImage());
                }
            return images;
        };
        auto enlargeAndClose = [&](PictureSet set) {
            QTest::mouseClick(w.box(set), Qt::LeftButton);
            QVERIFY(enlarged->isVisible());
            QVERIFY(enlarged->picture().decode() != nullptr);
            QTest::mouseClick(enlarged, Qt::LeftButton);
            QVERIFY(!w.form2.isVisible());
            QVERIFY(enlarged->picture().isNull());
        };

        auto boxesShown = [&] { return SetsShown(w.item()).size(); };
        while (boxesShown() != 3)
            QVERIFY(AnswerRight(w));
        const auto three = held();
        QCOMPARE(three.size(), std::size_t{3});
        for (PictureSet set : PictureSets)
            enlargeAndClose(set);
        {
            // The last question's images are let go on a worker thread, never on this one: with
            // every worker held, they outlive the press and go once a worker is free.
            testing::Gate gate;
            PicturePreparerProbe::holdWorkers(w.preparer(), gate);
            if (w.form1.round().Advanced)
                w.edit()->setText(Name(w.item()));
            else
                w.list()->setCurrentIndex(w.list()->findText(Name(w.item())));
            w.quizButton()->click();
            QCoreApplication::processEvents();
            for (const auto& image : three)
                QVERIFY2(image.use_count() > 0, "freed on the window's thread");
            gate.open();
            for (const auto& image : three)
                QTRY_COMPARE(image.use_count(), 0L);
            AwaitPictures();
        }

        while (boxesShown() != 1)
            QVERIFY(AnswerRight(w));
        QVERIFY(w.form1.isVisible());
        const auto one = held();
        QCOMPARE(one.size(), std::size_t{1});
        enlargeAndClose(SetsShown(w.item()).front());
        // Held by the box on screen alone, and gone with the next question.
        QCOMPARE(one.front().use_count(), 1L);
        QVERIFY(AnswerRight(w));
        QTRY_COMPARE(one.front().use_count(), 0L);
    }
};

QTEST_MAIN(PictureViewTest)
#include "PictureViewTest.moc"
