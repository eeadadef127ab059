// What a screen reader is given: each control's name and description, never a plant's name on a
// photograph, and the announcements of the correction, the question number, the score, the closed
// list's name and the zoom. Offscreen, Qt's accessibility turned on as a screen reader turns it
// on; the labels' name changes on the accessibility bus (tests/e2e/a11y-session.sh).
#include "pictures/PictureBox.h"
#include "pictures/tests/Fixtures.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <algorithm>
#include <cmath>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <vector>

using namespace kvetlor;
using namespace kvetlor::testing;

namespace {

QString AccessibleText(QObject* object, QAccessible::Text text = QAccessible::Name) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(text) : QStringLiteral("<none>");
}

// The name changes and the notifications shown that a screen reader is told of: the object, its
// role and its name at that moment. A notification that comes back with its window is recorded
// once, when it is first shown. The handler Qt takes is a plain function, so the record lives in a
// function's static.
struct Announcement {
    QAccessible::Event type;
    QObject* object;
    QAccessible::Role role;
    QString name;
};
struct Record {
    std::vector<Announcement> heard;
    std::vector<QPointer<QObject>> notificationsShown;
};
Record& Announcements() {
    static Record record;
    return record;
}
void Hear(QAccessibleEvent* event) {
    if (event->type() != QAccessible::NameChanged && event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface* accessible = event->accessibleInterface();
    if (accessible == nullptr)
        return;
    if (event->type() == QAccessible::ObjectShow &&
        accessible->role() == QAccessible::Notification) {
        std::vector<QPointer<QObject>>& shown = Announcements().notificationsShown;
        if (std::find(shown.begin(), shown.end(), event->object()) != shown.end())
            return;
        shown.emplace_back(event->object());
    }
    Announcements().heard.push_back(
        {event->type(), event->object(), accessible->role(), accessible->text(QAccessible::Name)});
}
// Takes Qt's accessibility events for as long as it lives.
struct Listening {
    Listening() {
        clear();
        QAccessible::installUpdateHandler(Hear);
    }
    ~Listening() { QAccessible::installUpdateHandler(nullptr); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // The names object was given.
    static QStringList heard(QObject* object) {
        QStringList names;
        for (const Announcement& a : Announcements().heard)
            if (a.type == QAccessible::NameChanged && a.object == object)
                names << a.name;
        return names;
    }
    // The notifications shown, which Orca reads out: their texts in order.
    static QStringList notified() {
        QStringList texts;
        for (const Announcement& a : Announcements().heard)
            if (a.type == QAccessible::ObjectShow && a.role == QAccessible::Notification)
                texts << a.name;
        return texts;
    }
    static void clear() { Announcements() = {}; }
};

// Qt's accessibility on, as a screen reader turns it on, for as long as it lives. Offscreen there
// is no bridge to turn it on, and QAccessible::setActive only tells observers that it changed.
class Accessible {
public:
    Accessible() { platform_.setActive(true); }
    ~Accessible() { platform_.setActive(was_); }
    Accessible(const Accessible&) = delete;
    Accessible& operator=(const Accessible&) = delete;

private:
    QPlatformAccessibility& platform_ =
        *QGuiApplicationPrivate::platformIntegration()->accessibility();
    bool was_ = platform_.isActive();
};

// How the notifications heard differ from the announcements expected, each once and in order;
// empty when they do not.
QString Unlike(const QStringList& heard, const QStringList& expected) {
    if (heard == expected)
        return {};
    QStringList texts = expected + heard;
    texts.removeDuplicates();
    QStringList faults;
    for (const QString& text : texts)
        if (heard.count(text) != expected.count(text))
            faults << QStringLiteral("„%1“ was announced %2 times, not %3")
                          .arg(text)
                          .arg(heard.count(text))
                          .arg(expected.count(text));
    if (faults.isEmpty())
        faults << QStringLiteral("the announcements came out of order");
    return faults.join(QStringLiteral("; ")) + QStringLiteral("\nheard: ") +
           heard.join(QStringLiteral(" | "));
}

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

    // Each announcement of a round goes out once, in order, as a notification shown: the first
    // question's number, the zoom of its enlarged photograph, a name picked from the closed list,
    // each correction's count and right name, each next question's number, and the score.
    void notifications() {
        // Question 1 is plant 0's; its photograph is larger than the screen, so that it zooms.
        f_.folder().write(PictureSet::Set0, 0, testing::RealPhoto(1600, 1200));
        const Accessible accessible;
        const Listening listening;
        Windows& w = f_.make();
        QStringList expected;
        // Each text is waited for before the next key, as a screen reader's user would: a text
        // left waiting for its window when the window goes is never shown.
        const auto announced = [&expected](const QString& text) {
            expected << text;
            return QTest::qWaitFor(
                [&expected] { return Listening::notified().size() >= expected.size(); });
        };
        const auto unlike = [&expected] {
            return Unlike(Listening::notified(), expected).toUtf8();
        };
        QVERIFY(StartQuiz(w));
        QVERIFY2(announced(QStringLiteral("Otázka 1")), unlike().constData());

        auto* view = w.get<PictureBox>(w.form2, "Image1");
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        QTRY_COMPARE(view->size(), w.form2.frameGeometry().size());
        Press(w.form2, Qt::Key_Plus);
        QVERIFY2(announced(QStringLiteral("Zvětšení %1 %").arg(std::lround(view->zoom() * 100))),
                 unlike().constData());
        // Closed, it gives the quiz window back, as a window manager does.
        QTest::mouseClick(view, Qt::LeftButton);
        w.form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));

        // The list's last name, a wrong one; then every question wrong.
        Press(w.form1, Qt::Key_End);
        QVERIFY2(announced(w.list()->currentText()), unlike().constData());
        while (w.form1.isVisible()) {
            const int questionNo = w.questionNo();
            const QString right = Name(w.item());
            Enter(w.form1);
            QVERIFY2(announced(QStringLiteral("Chyb: %1/%1").arg(questionNo)),
                     unlike().constData());
            QVERIFY2(announced(right), unlike().constData());
            Enter(w.form1);
            QVERIFY(MovedOn(w, questionNo));
            if (w.form1.isVisible())
                QVERIFY2(announced(QStringLiteral("Otázka %1").arg(w.questionNo())),
                         unlike().constData());
        }
        QVERIFY2(announced(AllWrong()), unlike().constData());
        // A repetition sent in the same turn, or queued for the next, would be in by now.
        QCoreApplication::processEvents();
        QVERIFY2(Listening::notified() == expected, unlike().constData());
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
