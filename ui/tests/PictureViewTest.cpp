// The picture view: a photograph enlarged in the start window, maximised, closed by a click or by
// the focus passing back to the quiz window, and what its copy of the photograph holds. Offscreen.
#include "pictures/PictureBox.h"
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
#include <memory>
#include <utility>
#include <vector>

using namespace kvetlor;
using namespace kvetlor::testing;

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
