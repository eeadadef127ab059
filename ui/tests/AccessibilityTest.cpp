// What a screen reader is given: each control's name and description, never a plant's name on a
// photograph, and the announcements of the correction, the question number and the score.
// Offscreen; the announcements need the accessibility bus (tests/e2e/a11y-session.sh).
#include "pictures/PictureBox.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <vector>

using namespace kvetlor;
using namespace kvetlor::testing;

namespace {

QString AccessibleText(QObject* object, QAccessible::Text text = QAccessible::Name) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(text) : QStringLiteral("<none>");
}

// The name changes a screen reader is told of: the object and its name at that moment. The
// handler Qt takes is a plain function, so the record lives in a function's static.
struct Announcement {
    QObject* object;
    QString name;
};
std::vector<Announcement>& Announcements() {
    static std::vector<Announcement> heard;
    return heard;
}
void Hear(QAccessibleEvent* event) {
    if (event->type() != QAccessible::NameChanged)
        return;
    if (QAccessibleInterface* accessible = event->accessibleInterface())
        Announcements().push_back({event->object(), accessible->text(QAccessible::Name)});
}
// Takes Qt's accessibility events for as long as it lives.
struct Listening {
    Listening() {
        Announcements().clear();
        QAccessible::installUpdateHandler(Hear);
    }
    ~Listening() { QAccessible::installUpdateHandler(nullptr); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    static QStringList heard(QObject* object) {
        QStringList names;
        for (const Announcement& a : Announcements())
            if (a.object == object)
                names << a.name;
        return names;
    }
    static void clear() { Announcements().clear(); }
};

QString AllWrong() {
    return QStringLiteral("Začátečník: Skore: %1 / %1").arg(QuestionsPerRound);
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    // Each control reads as its caption or its role; a photograph never reads as its plant.
    void accessibleNames() {
        Windows& w = f_.make();
        struct Expected {
            QWidget* window;
            const char* control;
            QString name;
        };
        const auto check = [&w](std::initializer_list<Expected> table) {
            for (const Expected& e : table)
                QCOMPARE(AccessibleText(w.get<QWidget>(*e.window, e.control)), e.name);
        };
        check({{&w.form2, "GroupBox1", "Obtížnost"},
               {&w.form2, "RadioButton1", "Začátečník"},
               {&w.form2, "RadioButton2", "Pokročilý"},
               {&w.form2, "Button1", "OK"},
               {&w.form2, "GroupBox2", "Výsledek"},
               {&w.form2, "Button3", "Znovu"},
               {&w.form2, "Button2", "Konec"},
               {&w.form2, "Image1", "Zvětšená fotografie"}});
        QVERIFY(StartQuiz(w));
        check({{&w.form1, "GroupBox1", "Fotografie"},
               {&w.form1, "Image1", "Fotografie 1"},
               {&w.form1, "Image3", "Fotografie 2"},
               {&w.form1, "Image2", "Fotografie 3"},
               {&w.form1, "GroupBox2", "Odpověď"},
               {&w.form1, "Label1", "Název"},
               {&w.form1, "ComboBox1", "Název rostliny"},
               {&w.form1, "Edit1", "Název rostliny"},
               {&w.form1, "Label6", "Otázka 1"},
               {&w.form1, "BitBtn1", "OK"},
               {&w.form1, "GroupBox3", "Oprava"}});
        QCOMPARE(AccessibleText(w.list(), QAccessible::Description),
                 QStringLiteral("Vyberte název rostliny ze seznamu"));
        QCOMPARE(AccessibleText(w.edit(), QAccessible::Description),
                 QStringLiteral("Napište název rostliny"));
        for (PictureSet set : PictureSets)
            QCOMPARE(QAccessible::queryAccessibleInterface(w.box(set))->role(),
                     QAccessible::Graphic);
        // "Název" labels the answer control of the level.
        QCOMPARE(w.label("Label1")->buddy(), w.list());

        // A whole round of wrong answers: the correction reads its texts, the photographs never
        // read a plant's name, whichever is shown.
        while (w.form1.isVisible()) {
            for (PictureSet set : PictureSets) {
                const QString heard = AccessibleText(w.box(set)) + ' ' +
                                      AccessibleText(w.box(set), QAccessible::Description);
                for (int item = 0; item < ItemCount; ++item)
                    QVERIFY2(!heard.contains(Name(item), Qt::CaseInsensitive),
                             qPrintable(heard + " names item " + QString::number(item)));
            }
            QCOMPARE(AccessibleText(w.label("Label6")),
                     QStringLiteral("Otázka %1").arg(w.questionNo()));
            const int item = w.item();
            const int questionNo = w.questionNo();
            Enter(w.form1);
            QCOMPARE(AccessibleText(w.label("Label3")), Name(item));
            QCOMPARE(AccessibleText(w.label("Label7")),
                     QStringLiteral("Chyb: %1/%2").arg(questionNo).arg(questionNo));
            QCOMPARE(AccessibleText(w.quizButton()), w.quizButton()->text());
            Enter(w.form1);
            QVERIFY(MovedOn(w, questionNo));
        }
        QCOMPARE(AccessibleText(w.score()), AllWrong());

        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        w.get<QRadioButton>(w.form2, "RadioButton2")->setChecked(true);
        QVERIFY(StartQuiz(w));
        QCOMPARE(w.label("Label1")->buddy(), w.edit());
    }

    // The correction, the next question's number and the score are announced once each time
    // they are shown, also when the text is what it was a round ago. Needs an active bridge.
    void announcements() {
        if (qEnvironmentVariableIsEmpty("KVETLOR_A11Y_SESSION"))
            QSKIP("needs the accessibility bus: tests/e2e/a11y-session.sh runs this");
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        // The bridge comes up once it has found the bus, from the event loop.
        QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
        for (int round = 1; round <= 2; ++round) {
            Listening listening;
            Enter(w.form1);
            QCOMPARE(Listening::heard(w.label("Label3")), QStringList{Name(0)});
            QCOMPARE(Listening::heard(w.label("Label7")), QStringList{"Chyb: 1/1"});
            Listening::clear();
            Enter(w.form1);
            QCOMPARE(Listening::heard(w.label("Label6")), QStringList{"Otázka 2"});
            QVERIFY(FinishRound(w));
            QCOMPARE(Listening::heard(w.score()), QStringList{AllWrong()});
            QVERIFY(QTest::qWaitForWindowActive(&w.form2));
            Enter(w.form2);
            QVERIFY(StartQuiz(w));
        }
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
