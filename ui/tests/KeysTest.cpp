// The keyboard, the focus and the activation of the two windows, offscreen: where the focus is
// at each question, which keys press what, typing into the list and the name, and when the
// quiz window reads the level.
#include "pictures/PictureBox.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "ui/ListComboBox.h"
#include "ui/Look.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace kvetlor;
using namespace kvetlor::testing;

class KeysTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    // Whenever a question is shown the focus is on the answer control of the level, so the next
    // name is typed or picked at once; while the correction shows, the controls are disabled and
    // the window keeps the focus.
    // Every control that takes the focus shows it: pixels of at least 3:1 against what was
    // there before, along most of a ring, also when the focus did not come by a key.
    void focusIsMarked_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addRow("start: Začátečník") << "Form2"
                                           << "RadioButton1";
        QTest::addRow("start: Pokročilý") << "Form2"
                                          << "RadioButton2";
        QTest::addRow("start: OK") << "Form2"
                                   << "Button1";
        QTest::addRow("quiz: list") << "Form1"
                                    << "ComboBox1";
        QTest::addRow("quiz: text box") << "Form1"
                                        << "Edit1";
        QTest::addRow("quiz: OK") << "Form1"
                                  << "BitBtn1";
    }
    void focusIsMarked() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        Windows& w = f_.make();
        QWidget* form = window == QLatin1String("Form1") ? static_cast<QWidget*>(&w.form1)
                                                         : static_cast<QWidget*>(&w.form2);
        if (form == &w.form1)
            QVERIFY(StartQuiz(w));
        auto* target = form->findChild<QWidget*>(control);
        QVERIFY(target != nullptr);
        target->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->setFocus(Qt::OtherFocusReason);
        const QImage before = target->grab().toImage().convertToFormat(QImage::Format_RGB32);
        target->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(target->hasFocus());
        const QImage after = target->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(after.size(), before.size());
        int marked = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (ContrastRatio(after.pixelColor(x, y), before.pixelColor(x, y)) >= 3)
                    ++marked;
        // A mark two pixels wide around at least a third of the control's outline.
        const int outline = 2 * (after.width() + after.height());
        QVERIFY2(marked >= 2 * outline / 3, qPrintable(QStringLiteral("%1 pixels marked of an "
                                                                      "outline of %2")
                                                           .arg(marked)
                                                           .arg(outline)));
    }

    // The level panel opens with the focus on the level that is checked, at the first start and
    // after "Znovu", so that the same keys choose the same level.
    void levelPanelFocusesTheCheckedLevel() {
        Windows& w = f_.make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        auto* beginner = w.get<QRadioButton>(w.form2, "RadioButton1");
        auto* advanced = w.get<QRadioButton>(w.form2, "RadioButton2");
        QCOMPARE(QApplication::focusWidget(), beginner);
        Press(w.form2, Qt::Key_Down);
        QVERIFY(advanced->isChecked());
        QVERIFY(StartQuiz(w));
        QVERIFY(FinishRound(w));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2); // "Znovu"
        QVERIFY(w.get<QWidget>(w.form2, "GroupBox1")->isVisible());
        QCOMPARE(QApplication::focusWidget(), advanced);
        Press(w.form2, Qt::Key_Up);
        QVERIFY(beginner->isChecked());
    }

    void focusOnTheAnswerControl_data() {
        QTest::addColumn<bool>("advanced");
        QTest::addRow("beginner") << false;
        QTest::addRow("advanced") << true;
    }
    void focusOnTheAnswerControl() {
        QFETCH(bool, advanced);
        Windows& w = f_.make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.get<QRadioButton>(w.form2, advanced ? "RadioButton2" : "RadioButton1")->setChecked(true);
        QVERIFY(StartQuiz(w));
        QWidget* answer = advanced ? static_cast<QWidget*>(w.edit()) : w.list();
        QCOMPARE(QApplication::focusWidget(), answer);
        // Back from the picture view to the same question, the focus stays where the user put it.
        w.quizButton()->setFocus();
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        QVERIFY(!w.form2.isVisible());
        QCOMPARE(QApplication::focusWidget(), w.quizButton());
        answer->setFocus();
        Enter(w.form1);
        QVERIFY(w.correction()->isVisible());
        QCOMPARE(QApplication::focusWidget(), &w.form1);
        Enter(w.form1);
        // The rest of the round typed straight into whatever has the focus, each name and Enter.
        while (w.form1.isVisible()) {
            QCOMPARE(QApplication::focusWidget(), answer);
            const int question = w.questionNo();
            Type(*QApplication::focusWidget(), Name(w.item()));
            Enter(w.form1);
            QVERIFY(MovedOn(w, question));
            QCOMPARE(w.correction()->isVisible(), false);
        }
        QCOMPARE(w.score()->text(),
                 QStringLiteral("%1: Skore: 1 / %2")
                     .arg(advanced ? QStringLiteral("Pokročilý") : QStringLiteral("Začátečník"))
                     .arg(QuestionsPerRound));
        // The next round starts with the focus there again.
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(StartQuiz(w));
        QCOMPARE(QApplication::focusWidget(), answer);
    }

    // The level is read when the quiz window takes the focus, and survives "Znovu".
    void levelTakesEffectOnFocusAndSurvivesZnovu() {
        Windows& w = f_.make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        auto* advanced = w.get<QRadioButton>(w.form2, "RadioButton2");
        QTest::mouseClick(advanced, Qt::LeftButton);
        QVERIFY(advanced->isChecked());
        QVERIFY(!w.form1.round().Advanced);
        QVERIFY(StartQuiz(w));
        QVERIFY(w.form1.round().Advanced);
        QVERIFY(w.edit()->isVisible());
        QVERIFY(!w.list()->isVisible());

        while (w.form1.isVisible()) {
            const int question = w.questionNo();
            QTest::mouseClick(w.edit(), Qt::LeftButton);
            w.edit()->setFocus();
            Type(*w.edit(), Name(w.item()));
            Enter(w.form1);
            QVERIFY(MovedOn(w, question));
        }
        QCOMPARE(w.score()->text(),
                 QStringLiteral("Pokročilý: Skore: 0 / %1").arg(QuestionsPerRound));

        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(advanced->isChecked());
        QTest::mouseClick(w.get<QRadioButton>(w.form2, "RadioButton1"), Qt::LeftButton);
        QVERIFY(w.form1.round().Advanced);
        QVERIFY(StartQuiz(w));
        QVERIFY(!w.form1.round().Advanced);
        QVERIFY(w.list()->isVisible());
        QVERIFY(!w.edit()->isVisible());
    }

    // Coming back from a window that is not the start window (another program) is no
    // activation: the level is not read again.
    void focusFromElsewhereIsNoActivation() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        w.get<QRadioButton>(w.form2, "RadioButton2")->setChecked(true);
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        w.form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        QVERIFY(!w.form1.round().Advanced);
        QVERIFY(w.list()->isVisible());
    }

    void keysOutsideTheRulesPressNothing() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        for (Qt::KeyboardModifier modifier :
             {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
            Press(w.form1, Qt::Key_Return, modifier);
            Press(w.form1, Qt::Key_Enter, modifier | Qt::KeypadModifier);
        }
        Press(w.form1, Qt::Key_Escape);
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
        QVERIFY(!w.correction()->isVisible());
        QVERIFY(w.form1.isVisible());

        // The keypad's Enter is Enter.
        Press(w.form1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.quizButton()->text(), QStringLiteral("NEXT"));

        // Enter into the open list picks the entry and presses nothing; the next one presses.
        Enter(w.form1);
        w.list()->setFocus();
        w.list()->showPopup();
        QTRY_VERIFY(w.list()->view()->isVisible());
        Type(*w.list()->view(), QStringLiteral("tol"));
        QTest::keyClick(w.list()->view(), Qt::Key_Return);
        QTRY_VERIFY(!w.list()->view()->isVisible());
        QCOMPARE(w.list()->currentText(), QStringLiteral("Tolice"));
        QCOMPARE(w.questionNo(), 2);
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
        Enter(w.form1);
        QVERIFY(w.quizButton()->text() == QStringLiteral("NEXT") || w.questionNo() == 3);
    }

    void enterPressesTheFocusedButton() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QVERIFY(FinishRound(w));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        auto* konec = w.get<QPushButton>(w.form2, "Button2");
        auto* znovu = w.get<QPushButton>(w.form2, "Button3");
        QSignalSpy konecPressed(konec, &QPushButton::clicked);
        QSignalSpy znovuPressed(znovu, &QPushButton::clicked);
        // After the change of panel the focus is on the window; Tab reaches "Konec" first.
        Press(w.form2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), konec);
        Enter(w.form2);
        QCOMPARE(konecPressed.count(), 1);
        QCOMPARE(znovuPressed.count(), 0);
    }

    void typeAhead_data() {
        QTest::addColumn<QStringList>("bursts");
        QTest::addColumn<QString>("selected");
        QTest::addRow("first letter") << QStringList{"j"} << "Jetel luční";
        QTest::addRow("letters extend") << QStringList{"jetel p"} << "Jetel plazivý";
        QTest::addRow("case ignored") << QStringList{"JETEL PO"} << "Jetel pochybný";
        QTest::addRow("diacritics count") << QStringList{"š"} << "Štírovník růžkatý";
        QTest::addRow("parenthesis") << QStringList{"(v"} << "(vikev plotní)";
        QTest::addRow("no match keeps it") << QStringList{"kx"} << "Komonice lékařská";
        QTest::addRow("nothing matches") << QStringList{"x"} << "";
        QTest::addRow("a pause starts anew") << QStringList{"k", "v"} << "Vičenec ligrus";
    }
    void typeAhead() {
        QFETCH(QStringList, bursts);
        QFETCH(QString, selected);
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        w.list()->setFocus();
        for (qsizetype i = 0; i < bursts.size(); ++i) {
            if (i > 0)
                QTest::qWait(ListComboBox::TypeAheadMs + 100);
            Type(*w.list(), bursts[i]);
        }
        QCOMPARE(w.list()->currentText(), selected);
    }

    // A typed name counts in its precomposed form; nothing else about it is loosened.
    void typedNamesCompareComposed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("right");
        const QString name = Name(0);
        const auto decomposed = [](const QString& text) {
            return text.normalized(QString::NormalizationForm_D);
        };
        QTest::addRow("precomposed") << name << true;
        QTest::addRow("decomposed") << decomposed(name) << true;
        QTest::addRow("decomposed, small first letter") << decomposed(name.toLower()) << false;
        QTest::addRow("decomposed, space after") << decomposed(name + ' ') << false;
        QTest::addRow("without the carons") << QStringLiteral("Cicorka pestrá") << false;
    }
    void typedNamesCompareComposed() {
        QFETCH(QString, typed);
        QFETCH(bool, right);
        Windows& w = f_.make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.get<QRadioButton>(w.form2, "RadioButton2")->setChecked(true);
        QVERIFY(StartQuiz(w));
        w.edit()->setFocus();
        Type(*w.edit(), typed);
        QCOMPARE(w.edit()->text(), typed);
        Enter(w.form1);
        QCOMPARE(w.questionNo(), right ? 2 : 1);
        QCOMPARE(w.correction()->isVisible(), !right);
    }
};

QTEST_MAIN(KeysTest)
#include "KeysTest.moc"
