// A round through the two windows driven by their controls' object names, offscreen: what each
// window shows at the start, at each answer and at the end, how the windows look, which item
// comes next and what ends the program.
#include "pictures/PictureBox.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <set>

using namespace kvetlor;
using namespace kvetlor::testing;

class RoundTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    void startShowsOnlyTheStartWindow() {
        Windows& w = f_.make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        QVERIFY(!w.form1.isVisible());
        QCOMPARE(w.form2.windowTitle(), QStringLiteral("Start page"));
        QCOMPARE(w.form2.size(), QSize(386, 157));
        QCOMPARE(w.form2.minimumSize(), w.form2.maximumSize());
        QVERIFY(!(w.form2.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.get<QGroupBox>(w.form2, "GroupBox1")->isVisible());
        QVERIFY(!w.get<QGroupBox>(w.form2, "GroupBox2")->isVisible());
        QVERIFY(!w.get<PictureBox>(w.form2, "Image1")->isVisible());
        auto* beginner = w.get<QRadioButton>(w.form2, "RadioButton1");
        QVERIFY(beginner->isChecked());
        QCOMPARE(QApplication::focusWidget(), beginner);

        // The quiz window is ready at question 1 with item 0's photographs, each set in the box
        // the designer put it in.
        QCOMPARE(w.form1.windowTitle(), QStringLiteral("Kvetlor"));
        QCOMPARE(w.form1.size(), QSize(1018, 589));
        QVERIFY(!(w.form1.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!w.form1.windowIcon().isNull());
        QCOMPARE(w.box(PictureSet::Set0), w.get<PictureBox>(w.form1, "Image1"));
        QCOMPARE(w.box(PictureSet::Set2), w.get<PictureBox>(w.form1, "Image3"));
        QCOMPARE(w.box(PictureSet::Set3), w.get<PictureBox>(w.form1, "Image2"));
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));
        QCOMPARE(w.label("Label7")->text(), QStringLiteral("  Chyb: "));
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.item(), 0);
        // They come from the workers a moment after the windows are made.
        AwaitPictures();
        QVERIFY(BoxesShowItem(w, "start"));
        QVERIFY(!w.list()->isVisibleTo(&w.form1));
        QVERIFY(!w.edit()->isVisibleTo(&w.form1));
        QVERIFY(!w.correction()->isVisibleTo(&w.form1));
        QCOMPARE(w.list()->count(), ItemCount);
        for (int i = 0; i < ItemCount; ++i)
            QCOMPARE(w.list()->itemText(i), Text(ListNames[static_cast<std::size_t>(i)]));
        QCOMPARE(w.list()->currentIndex(), -1);
        QVERIFY(!w.list()->isEditable());
        QCOMPARE(w.list()->maxVisibleItems(), 30);
        QVERIFY(w.errors.empty());
    }

    void okShowsTheQuizWindowAtTheChosenLevel() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QVERIFY(w.list()->isVisible());
        QVERIFY(!w.edit()->isVisible());
        QVERIFY(!w.form1.round().Advanced);
        QCOMPARE(QApplication::focusWidget(), w.list());
    }

    // At question 5 the right name from the list and Enter lead to question 6.
    void roadOfOneAnswer() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QVERIFY(AnswerRightUntil(w, 5));
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("5. "));
        w.list()->setCurrentIndex(w.list()->findText(Name(w.item())));
        Enter(w.form1);

        QCOMPARE(w.questionNo(), 6);
        QCOMPARE(w.form1.round().AskedItems[5], w.item());
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("6. "));
        QVERIFY(w.list()->isEnabled());
        QVERIFY(w.edit()->isEnabled());
        QCOMPARE(w.list()->currentIndex(), -1);
        QCOMPARE(w.list()->currentText(), QString());
        QCOMPARE(w.edit()->text(), QString());
        QVERIFY(!w.correction()->isVisible());
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
        QVERIFY(BoxesShowItem(w, "question 6"));
    }

    // Every question a different item, item 0 first, each showing the boxes of its kind; no
    // wrong answer.
    void wholeRoundShowsEachItemsBoxes() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        std::set<int> asked;
        while (w.form1.isVisible()) {
            QVERIFY(asked.insert(w.item()).second);
            QVERIFY(BoxesShowItem(w, "round"));
            // Where the set 3 box overlaps set 0's it takes the clicks while it is shown.
            const int item = w.item();
            QWidget* clicked = w.get<QGroupBox>(w.form1, "GroupBox1")->childAt(300, 400);
            QCOMPARE(clicked, Shows(item, PictureSet::Set3)   ? w.box(PictureSet::Set3)
                              : Shows(item, PictureSet::Set0) ? w.box(PictureSet::Set0)
                                                              : nullptr);
            QVERIFY(AnswerRight(w));
        }
        QCOMPARE(asked.size(), std::size_t{QuestionsPerRound});
        QCOMPARE(w.score()->text(),
                 QStringLiteral("Začátečník: Skore: 0 / %1").arg(QuestionsPerRound));
        QVERIFY(w.errors.empty());
    }

    void wrongAnswerShowsTheCorrection() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QVERIFY(AnswerRightUntil(w, 3));
        const int item = w.item();
        Enter(w.form1);
        QVERIFY(w.correction()->isVisible());
        QCOMPARE(w.label("Label7")->text(), QStringLiteral(" Chyb: 1/3 "));
        QCOMPARE(w.label("Label3")->text(), Name(item));
        QCOMPARE(w.quizButton()->text(), QStringLiteral("NEXT"));
        QVERIFY(!w.list()->isEnabled());
        QVERIFY(!w.edit()->isEnabled());

        // A right name now changes nothing: "NEXT" moves on either way.
        w.list()->setCurrentIndex(w.list()->findText(Name(item)));
        Enter(w.form1);
        QCOMPARE(w.questionNo(), 4);
        QCOMPARE(w.form1.round().WrongCount, 1);
        QVERIFY(!w.correction()->isVisible());
        QVERIFY(w.list()->isEnabled());
        QCOMPARE(w.list()->currentIndex(), -1);
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
    }

    // A wrong last answer shows "Start page"; its press ends the round and the next is ready.
    void wrongLastAnswerEndsTheRound() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QVERIFY(AnswerRightUntil(w, QuestionsPerRound));
        w.list()->setCurrentIndex(w.list()->findText(Name((w.item() + 1) % ItemCount)));
        Enter(w.form1);
        QCOMPARE(w.quizButton()->text(), QStringLiteral("Start page"));
        QCOMPARE(w.label("Label7")->text(), QStringLiteral(" Chyb: 1/%1 ").arg(QuestionsPerRound));
        QVERIFY(w.form1.isVisible());
        QVERIFY(!w.form2.isVisible());

        Enter(w.form1);
        QVERIFY(!w.form1.isVisible());
        QVERIFY(w.form2.isVisible());
        QCOMPARE(w.score()->text(),
                 QStringLiteral("Začátečník: Skore: 1 / %1").arg(QuestionsPerRound));
        QCOMPARE(w.form2.windowTitle(), QStringLiteral("Start page"));
        QVERIFY(!w.get<QGroupBox>(w.form2, "GroupBox1")->isVisible());
        QVERIFY(w.get<QGroupBox>(w.form2, "GroupBox2")->isVisible());
        // The frame is nil offscreen, so the outer size is the client size.
        QCOMPARE(w.form2.size(), QSize(392, 183));

        // The quiz window is already at question 1 of the next round.
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.item(), 0);
        QCOMPARE(w.form1.round().WrongCount, 0);
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
        QVERIFY(!w.correction()->isVisibleTo(&w.form1));
        QVERIFY(w.list()->isEnabled());
        QVERIFY(w.edit()->isEnabled());
        QCOMPARE(w.list()->currentIndex(), -1);
        QVERIFY(BoxesShowItem(w, "next round"));

        // Enter on the result panel is "Znovu": the level panel again, the window stays.
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(w.get<QGroupBox>(w.form2, "GroupBox1")->isVisible());
        QVERIFY(!w.get<QGroupBox>(w.form2, "GroupBox2")->isVisible());
        QVERIFY(w.form2.isVisible());
        QVERIFY(!w.form1.isVisible());
    }

    // The next question's item is decided once, from one seed, when a question is shown; painting
    // and the picture view change nothing, and the press poses exactly that item. After the last
    // question the next is the next round's item 0, decided without a seed.
    void nextItemIsDecidedOnceWhenAQuestionIsShown() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QCOMPARE(w.seeds, 1u);
        for (int question = 1; question <= QuestionsPerRound; ++question) {
            const int planned = w.nextItem();
            const unsigned seeds = w.seeds;
            QCOMPARE(planned == 0, question == QuestionsPerRound);
            QVERIFY(planned >= 0);
            w.form1.repaint();
            // A hidden box keeps no picture: only the question's photographs are held.
            for (PictureSet set : PictureSets)
                QVERIFY(w.box(set)->isVisible() || w.box(set)->picture().isNull());
            for (PictureSet set : PictureSets) {
                if (!w.box(set)->isVisible())
                    continue;
                QTest::mouseClick(w.box(set), Qt::LeftButton);
                QVERIFY(w.form2.isVisible());
                QTest::mouseClick(w.get<PictureBox>(w.form2, "Image1"), Qt::LeftButton);
                QVERIFY(!w.form2.isVisible());
                break;
            }
            QCOMPARE(w.nextItem(), planned);
            QCOMPARE(w.seeds, seeds);
            QVERIFY(AnswerRight(w));
            QCOMPARE(w.item(), planned);
            // The last question is planned without a seed: its next is item 0.
            QCOMPARE(w.seeds, seeds + (question == QuestionsPerRound - 1 ? 0 : 1));
        }
        QVERIFY(!w.form1.isVisible());
        QCOMPARE(w.questionNo(), 1);
    }

    // The look: flat orange list and group boxes, captions in the frame line, radio buttons that
    // take a click anywhere, disabled controls dulled.
    void look() {
        Windows& w = f_.make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        const auto colourAt = [](QWidget* widget, QPoint at) {
            return widget->grab().toImage().pixelColor(at);
        };
        const QColor orange(255, 168, 0);

        auto* levels = w.get<QGroupBox>(w.form2, "GroupBox1");
        QCOMPARE(colourAt(levels, {200, 60}), orange);
        // The frame's top line runs through the caption's height, not below it.
        const QImage levelsImage = levels->grab().toImage();
        int frameRow = 0;
        while (frameRow < levelsImage.height() && levelsImage.pixelColor(300, frameRow) == orange)
            ++frameRow;
        QVERIFY2(frameRow > 0 && frameRow < levels->fontMetrics().height(),
                 qPrintable(QString::number(frameRow)));

        // The far corner of the radio button's 113 x 17 rectangle, well past its text.
        auto* advanced = w.get<QRadioButton>(w.form2, "RadioButton2");
        QTest::mouseClick(advanced, Qt::LeftButton, {}, QPoint(111, 15));
        QVERIFY(advanced->isChecked());
        QTest::mouseClick(w.get<QRadioButton>(w.form2, "RadioButton1"), Qt::LeftButton, {},
                          QPoint(111, 1));
        QVERIFY(!advanced->isChecked());

        QVERIFY(StartQuiz(w));
        QCOMPARE(colourAt(w.get<QGroupBox>(w.form1, "GroupBox2"), {100, 100}), orange);
        QCOMPARE(colourAt(w.list(), {10, 13}), orange);

        // Disabled while the correction shows.
        Enter(w.form1);
        QVERIFY(!w.list()->isEnabled());
        QVERIFY(colourAt(w.list(), {10, 13}) != orange);
        QVERIFY(w.edit()->palette().color(QPalette::Disabled, QPalette::Base) != QColor(Qt::white));
    }

    // Closing either window or "Konec" ends the program's event loop with 0; minimising and
    // closing the picture view, which goes back to the quiz window, do not.
    void stopConditions_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("ends");
        QTest::addRow("close start window") << 0 << true;
        QTest::addRow("close quiz window") << 1 << true;
        QTest::addRow("Konec") << 2 << true;
        QTest::addRow("minimise") << 3 << false;
        QTest::addRow("close picture view") << 4 << false;
    }
    void stopConditions() {
        QFETCH(int, how);
        QFETCH(bool, ends);
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QTimer::singleShot(0, &w.form1, [&w, how] {
            switch (how) {
            case 0:
                w.form2.close();
                break;
            case 1:
                w.form1.close();
                break;
            case 2:
                if (FinishRound(w))
                    QTest::mouseClick(w.get<QPushButton>(w.form2, "Button2"), Qt::LeftButton);
                break;
            case 3:
                w.form1.showMinimized();
                break;
            default:
                QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
                w.form2.close();
                break;
            }
        });
        // The application's own loop, as the program runs it; 7 means it was still running.
        QTimer::singleShot(ends ? 5000 : 300, &w.form1, [] { QCoreApplication::exit(7); });
        QCOMPARE(QApplication::exec(), ends ? 0 : 7);
        if (how == 4) {
            QVERIFY(!w.form2.isVisible());
            QVERIFY(w.form1.isVisible());
        }
    }
};

QTEST_MAIN(RoundTest)
#include "RoundTest.moc"
