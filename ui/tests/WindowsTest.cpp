// The two windows driven through their controls by object name, on the offscreen platform.
#include "pictures/JpegWriter.h"
#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"
#include "pictures/tests/Fixtures.h"
#include "quiz/Catalogue.h"
#include "ui/ErrorDisplay.h"
#include "ui/ListComboBox.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace kvetlor;

namespace {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Name(int item) {
    return Text(ItemNames[static_cast<std::size_t>(item)]);
}

class RecordingDisplay : public ErrorDisplay {
public:
    struct Box {
        QString title;
        QString text;
    };
    std::vector<Box> boxes;

    QStringList texts() const {
        QStringList all;
        for (const Box& box : boxes)
            all << box.text;
        return all;
    }

protected:
    void present(const QString& title, const QString& text) override {
        boxes.push_back({title, text});
    }
};

// A photograph of w × h with a size that tells its item and set apart: (40 + item) × (30 + set).
std::vector<std::uint8_t> Photograph(int item, PictureSet set) {
    RawImage image;
    image.width = 40 + item;
    image.height = 30 + set.folder();
    image.pixels.assign(static_cast<std::size_t>(image.width * image.height * 3),
                        static_cast<std::uint8_t>(item * 13));
    return EncodeJpeg(image);
}

QSize PhotographSize(int item, PictureSet set) {
    return {40 + item, 30 + set.folder()};
}

// Every catalogue photograph in a fresh folder, which is the working directory meanwhile.
class PictureFolder {
public:
    PictureFolder()
        : previous_(QDir::currentPath()) {
        for (int item = 0; item < ItemCount; ++item)
            for (PictureSet set : PictureSets)
                if (HasPicture(set, item))
                    write(set, item, Photograph(item, set));
        QDir::setCurrent(dir_.path());
    }
    ~PictureFolder() { QDir::setCurrent(previous_); }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    std::filesystem::path file(PictureSet set, int item) const {
        return std::filesystem::path(dir_.path().toStdString()) / PicturePath(set, item);
    }
    void write(PictureSet set, int item, const std::vector<std::uint8_t>& bytes) const {
        WriteBytes(file(set, item), bytes);
    }
    void remove(PictureSet set, int item) const { std::filesystem::remove(file(set, item)); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A photograph of another size than Photograph's, for a file replaced under the quiz.
std::vector<std::uint8_t> OtherPhotograph(int item, PictureSet set) {
    RawImage image;
    image.width = 20 + item;
    image.height = 10 + set.folder();
    image.pixels.assign(static_cast<std::size_t>(image.width * image.height * 3), 200);
    return EncodeJpeg(image);
}

// A sound header, then a second scan after the only one: the rows decode, then libjpeg stops.
std::vector<std::uint8_t> DamagedPhotograph(int item, PictureSet set) {
    const std::vector<std::uint8_t> photo = Photograph(item, set);
    std::vector<std::uint8_t> twice(photo.begin(), photo.end() - 2);
    twice.insert(twice.end(),
                 photo.begin() +
                     static_cast<std::ptrdiff_t>(testing::FindMarker(photo, 0xda)),
                 photo.end());
    return twice;
}

// Both windows as the program makes them, with a fixed sequence of seeds, counted.
struct Windows {
    RecordingDisplay errors;
    unsigned seeds = 0;
    TForm1 form1{errors, [this] { return ++seeds; }};
    TForm2 form2{form1, errors};

    Windows() { form1.setStartWindow(&form2); }

    template <class T> T* get(QWidget& window, const char* name) {
        T* control = window.findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr)
            qFatal("no control %s", name);
        return control;
    }
    QComboBox* list() { return get<QComboBox>(form1, "ComboBox1"); }
    QLineEdit* edit() { return get<QLineEdit>(form1, "Edit1"); }
    QPushButton* quizButton() { return get<QPushButton>(form1, "BitBtn1"); }
    QLabel* label(const char* name) { return get<QLabel>(form1, name); }
    QWidget* correction() { return get<QWidget>(form1, "GroupBox3"); }
    PictureBox* box(const char* name) { return get<PictureBox>(form1, name); }
    QLabel* score() { return get<QLabel>(form2, "Label1"); }

    int item() const { return form1.round().CurrentItem; }
    int nextItem() const { return form1.round().NextItem; }
    PicturePreparer* preparer() { return form1.findChild<PicturePreparer*>(); }
    int questionNo() const { return form1.round().QuestionNo; }
};

// Runs the event loop until the question's photographs have come from the workers, as the
// user sees them a moment after the press.
void AwaitPictures() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (const auto* quiz = qobject_cast<TForm1*>(window))
            QTRY_VERIFY_WITH_TIMEOUT(!quiz->picturesPending(), 20000);
}

// A key the way the keyboard sends it: to the focus widget of the active window.
void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == &window ? focus : &window, key,
                    modifiers);
    AwaitPictures();
}

void Enter(QWidget& window) {
    Press(window, Qt::Key_Return);
}

// Typing, one key event per character; QTest::keyClicks takes only Latin-1 letters.
void Type(QWidget& widget, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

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

// Which of Image1, Image3, Image2 an item shows, by the groups of the catalogue.
std::array<bool, 3> ExpectedBoxes(int item) {
    if (item == 2 || item == 5 || item == 8)
        return {true, true, true};
    if (item == 4 || item == 6 || item == 11)
        return {true, false, false};
    if (item >= 12)
        return {false, true, false};
    return {true, true, false};
}

// What xdotool prints, or nothing when it fails.
std::optional<QString> Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

// Makes the window manager activate X window id, as a click on it would.
bool Activate(WId id) {
    return Xdotool(
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)})
        .has_value();
}

// Another program on the same display: a second X client with a window of its own.
class OtherProgram {
public:
    OtherProgram() {
        process_.start(QStringLiteral("xmessage"),
                       {QStringLiteral("-title"), QStringLiteral("Elsewhere"),
                        QStringLiteral("another program")});
        const QString found = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                       QStringLiteral("--name"), QStringLiteral("^Elsewhere$")})
                                  .value_or(QString());
        id_ = found.section(QLatin1Char('\n'), 0, 0).toULongLong();
    }
    ~OtherProgram() {
        process_.kill();
        process_.waitForFinished();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool activate() const { return id_ != 0 && Activate(id_); }

private:
    QProcess process_;
    WId id_ = 0;
};

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PictureFolder> folder_;
    std::unique_ptr<Windows> w_;

    Windows& make() {
        w_ = std::make_unique<Windows>();
        return *w_;
    }

    // "OK" on the level panel: the quiz window takes the focus.
    bool startQuiz(Windows& w) {
        if (!QTest::qWaitForWindowActive(&w.form2))
            return false;
        Enter(w.form2);
        const bool active = QTest::qWaitForWindowActive(&w.form1) && !w.form2.isVisible();
        AwaitPictures();
        return active;
    }

    void answerRight(Windows& w) {
        if (w.form1.round().Advanced)
            w.edit()->setText(Name(w.item()));
        else
            w.list()->setCurrentIndex(w.list()->findText(Name(w.item())));
        Enter(w.form1);
    }

    void answerRightUntil(Windows& w, int questionNo) {
        while (w.questionNo() < questionNo)
            answerRight(w);
    }

    void checkBoxesOfItem(Windows& w, const char* where) {
        const int item = w.item();
        const std::array<bool, 3> expected = ExpectedBoxes(item);
        const std::array<const char*, 3> names{"Image1", "Image3", "Image2"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            PictureBox* box = w.box(names[i]);
            const QByteArray message =
                QByteArray(where) + ": item " + QByteArray::number(item) + " " + names[i];
            QVERIFY2(box->isVisibleTo(&w.form1) == expected[i], message.constData());
            if (expected[i])
                QVERIFY2(QSize(box->picture().width(), box->picture().height()) ==
                             PhotographSize(item, PictureSets[i]),
                         message.constData());
        }
    }

private slots:
    void init() { folder_ = std::make_unique<PictureFolder>(); }
    void cleanup() {
        w_.reset();
        folder_.reset();
    }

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

    void startShowsOnlyTheStartWindow() {
        Windows& w = make();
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

        // The quiz window is ready at question 1 with item 0's photographs.
        QCOMPARE(w.form1.windowTitle(), QStringLiteral("Kvetlor"));
        QCOMPARE(w.form1.size(), QSize(1018, 589));
        QVERIFY(!(w.form1.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!w.form1.windowIcon().isNull());
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));
        QCOMPARE(w.label("Label7")->text(), QStringLiteral("  Chyb: "));
        QCOMPARE(w.quizButton()->text(), QStringLiteral("OK"));
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.item(), 0);
        checkBoxesOfItem(w, "start");
        QVERIFY(!w.list()->isVisibleTo(&w.form1));
        QVERIFY(!w.edit()->isVisibleTo(&w.form1));
        QVERIFY(!w.correction()->isVisibleTo(&w.form1));
        QCOMPARE(w.list()->count(), ItemCount);
        for (int i = 0; i < ItemCount; ++i)
            QCOMPARE(w.list()->itemText(i), Text(ListNames[static_cast<std::size_t>(i)]));
        QCOMPARE(w.list()->currentIndex(), -1);
        QVERIFY(!w.list()->isEditable());
        QCOMPARE(w.list()->maxVisibleItems(), 30);
        QVERIFY(w.errors.boxes.empty());
    }

    void okShowsTheQuizWindowAtTheChosenLevel() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        QVERIFY(w.list()->isVisible());
        QVERIFY(!w.edit()->isVisible());
        QVERIFY(!w.form1.round().Advanced);
        QCOMPARE(QApplication::focusWidget(), w.list());
    }

    // Whenever a question is shown the focus is on the answer control of the level, so the next
    // name is typed or picked at once; while the correction shows, the controls are disabled and
    // the window keeps the focus.
    void focusOnTheAnswerControl_data() {
        QTest::addColumn<bool>("advanced");
        QTest::addRow("beginner") << false;
        QTest::addRow("advanced") << true;
    }
    void focusOnTheAnswerControl() {
        QFETCH(bool, advanced);
        Windows& w = make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.get<QRadioButton>(w.form2, advanced ? "RadioButton2" : "RadioButton1")->setChecked(true);
        QVERIFY(startQuiz(w));
        QWidget* answer = advanced ? static_cast<QWidget*>(w.edit()) : w.list();
        QCOMPARE(QApplication::focusWidget(), answer);
        // Back from the picture view to the same question, the focus stays where the user put it.
        w.quizButton()->setFocus();
        QTest::mouseClick(w.box("Image1"), Qt::LeftButton);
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
            Type(*QApplication::focusWidget(), Name(w.item()));
            Enter(w.form1);
            QCOMPARE(w.correction()->isVisible(), false);
        }
        QCOMPARE(w.score()->text(), advanced ? QStringLiteral("Pokročilý: Skore: 1 / 18")
                                             : QStringLiteral("Začátečník: Skore: 1 / 18"));
        // The next round starts with the focus there again.
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(startQuiz(w));
        QCOMPARE(QApplication::focusWidget(), answer);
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

    // At question 5 the right name from the list and Enter lead to question 6.
    void roadOfOneAnswer() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        answerRightUntil(w, 5);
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
        checkBoxesOfItem(w, "question 6");
    }

    // Every item once, item 0 first, each showing the boxes of its kind; no wrong answer.
    void wholeRoundShowsEachItemsBoxes() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        std::set<int> asked;
        while (w.form1.isVisible()) {
            QVERIFY(asked.insert(w.item()).second);
            checkBoxesOfItem(w, "round");
            // Where Image2 overlaps Image1 it takes the clicks while it is shown.
            const std::array<bool, 3> shown = ExpectedBoxes(w.item());
            QWidget* clicked = w.get<QGroupBox>(w.form1, "GroupBox1")->childAt(300, 400);
            QCOMPARE(clicked, shown[2] ? w.box("Image2") : shown[0] ? w.box("Image1") : nullptr);
            answerRight(w);
        }
        QCOMPARE(asked.size(), std::size_t{18});
        QCOMPARE(w.score()->text(), QStringLiteral("Začátečník: Skore: 0 / 18"));
        QVERIFY(w.errors.boxes.empty());
    }

    void wrongAnswerShowsTheCorrection() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        answerRightUntil(w, 3);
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
        Windows& w = make();
        QVERIFY(startQuiz(w));
        answerRightUntil(w, 18);
        w.list()->setCurrentIndex(w.list()->findText(Name((w.item() + 1) % ItemCount)));
        Enter(w.form1);
        QCOMPARE(w.quizButton()->text(), QStringLiteral("Start page"));
        QCOMPARE(w.label("Label7")->text(), QStringLiteral(" Chyb: 1/18 "));
        QVERIFY(w.form1.isVisible());
        QVERIFY(!w.form2.isVisible());

        Enter(w.form1);
        QVERIFY(!w.form1.isVisible());
        QVERIFY(w.form2.isVisible());
        QCOMPARE(w.score()->text(), QStringLiteral("Začátečník: Skore: 1 / 18"));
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
        checkBoxesOfItem(w, "next round");

        // Enter on the result panel is "Znovu": the level panel again, the window stays.
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(w.get<QGroupBox>(w.form2, "GroupBox1")->isVisible());
        QVERIFY(!w.get<QGroupBox>(w.form2, "GroupBox2")->isVisible());
        QVERIFY(w.form2.isVisible());
        QVERIFY(!w.form1.isVisible());
    }

    // The level is read when the quiz window takes the focus, and survives "Znovu".
    void levelTakesEffectOnFocusAndSurvivesZnovu() {
        Windows& w = make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        auto* advanced = w.get<QRadioButton>(w.form2, "RadioButton2");
        QTest::mouseClick(advanced, Qt::LeftButton);
        QVERIFY(advanced->isChecked());
        QVERIFY(!w.form1.round().Advanced);
        QVERIFY(startQuiz(w));
        QVERIFY(w.form1.round().Advanced);
        QVERIFY(w.edit()->isVisible());
        QVERIFY(!w.list()->isVisible());

        while (w.form1.isVisible()) {
            QTest::mouseClick(w.edit(), Qt::LeftButton);
            w.edit()->setFocus();
            Type(*w.edit(), Name(w.item()));
            Enter(w.form1);
        }
        QCOMPARE(w.score()->text(), QStringLiteral("Pokročilý: Skore: 0 / 18"));

        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(advanced->isChecked());
        QTest::mouseClick(w.get<QRadioButton>(w.form2, "RadioButton1"), Qt::LeftButton);
        QVERIFY(w.form1.round().Advanced);
        QVERIFY(startQuiz(w));
        QVERIFY(!w.form1.round().Advanced);
        QVERIFY(w.list()->isVisible());
        QVERIFY(!w.edit()->isVisible());
    }

    // Coming back from a window that is not the start window (another program) is no
    // activation: the level is not read again.
    void focusFromElsewhereIsNoActivation() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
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

    // Under openbox, with real frames, the open list as a window of its own and a second X
    // client as another program; tests/e2e/wm-session.sh runs this.
    void windowManager() {
        if (qEnvironmentVariableIsEmpty("KVETLOR_WM_SESSION"))
            QSKIP("needs a window manager: tests/e2e/wm-session.sh runs this");
        Windows& w = make();
        OtherProgram other;
        auto* advanced = w.get<QRadioButton>(w.form2, "RadioButton2");
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");

        // Start window, then quiz window: an activation, which reads the level.
        QVERIFY(startQuiz(w));
        QVERIFY(w.list()->isVisible());

        // Open with an entry chosen: below the box and as wide as it.
        w.list()->setCurrentIndex(8);
        w.list()->showPopup();
        QWidget* popup = w.list()->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QPoint below = w.list()->mapToGlobal(QPoint(0, w.list()->height()));
        QVERIFY2(qAbs(popup->geometry().top() - below.y()) <= 1,
                 qPrintable(
                     QStringLiteral("%1 against %2").arg(popup->geometry().top()).arg(below.y())));
        QCOMPARE(popup->geometry().left(), below.x());
        QCOMPARE(popup->width(), w.list()->width());
        w.list()->hidePopup();
        w.list()->setCurrentIndex(-1);

        // Quiz window, another program, quiz window: none; the level is not read again.
        advanced->setChecked(true);
        QVERIFY(other.activate());
        QTRY_VERIFY(!w.form1.isActiveWindow());
        QVERIFY(Activate(w.form1.winId()));
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        QVERIFY(!w.form1.round().Advanced);

        // The picture view's box is as large as the maximised window's outer frame.
        QTest::mouseClick(w.box("Image1"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        QTRY_VERIFY(w.form2.isMaximized());
        QTRY_COMPARE(w.form2.frameGeometry(), w.form2.screen()->availableGeometry());
        QVERIFY(w.form2.frameGeometry() != w.form2.geometry());
        QTRY_COMPARE(enlarged->size(), w.form2.frameGeometry().size());

        // Start window, another program, quiz window: an activation, as if straight from the
        // start window; the picture view goes and the level is read.
        QVERIFY(other.activate());
        QTRY_VERIFY(!w.form2.isActiveWindow());
        QVERIFY(Activate(w.form1.winId()));
        QTRY_VERIFY(!w.form2.isVisible());
        QVERIFY(w.form1.round().Advanced);
        QVERIFY(w.edit()->isVisible());

        // The result panel's outer size, frame included.
        while (w.form1.isVisible())
            Enter(w.form1);
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        QTRY_COMPARE(w.form2.frameGeometry().size(), QSize(392, 183));
        QVERIFY(w.form2.frameGeometry() != w.form2.geometry());
    }

    // The look: flat orange list and group boxes, captions in the frame line, radio buttons that
    // take a click anywhere, disabled controls dulled.
    void look() {
        Windows& w = make();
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

        QVERIFY(startQuiz(w));
        QCOMPARE(colourAt(w.get<QGroupBox>(w.form1, "GroupBox2"), {100, 100}), orange);
        QCOMPARE(colourAt(w.list(), {10, 13}), orange);

        // Disabled while the correction shows.
        Enter(w.form1);
        QVERIFY(!w.list()->isEnabled());
        QVERIFY(colourAt(w.list(), {10, 13}) != orange);
        QVERIFY(w.edit()->palette().color(QPalette::Disabled, QPalette::Base) != QColor(Qt::white));
    }

    void keysOutsideTheRulesPressNothing() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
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
        Windows& w = make();
        QVERIFY(startQuiz(w));
        while (w.form1.isVisible())
            Enter(w.form1);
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
        Windows& w = make();
        QVERIFY(startQuiz(w));
        w.list()->setFocus();
        for (qsizetype i = 0; i < bursts.size(); ++i) {
            if (i > 0)
                QTest::qWait(ListComboBox::TypeAheadMs + 100);
            Type(*w.list(), bursts[i]);
        }
        QCOMPARE(w.list()->currentText(), selected);
    }

    void pictureViewOpensAndCloses() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");
        QTest::mouseClick(w.box("Image1"), Qt::LeftButton);
        QVERIFY(w.form2.isVisible());
        QCOMPARE(w.form2.windowTitle(), QStringLiteral("Detajl"));
        QTRY_VERIFY(w.form2.isMaximized());
        QVERIFY(enlarged->isVisible());
        QVERIFY(enlarged->picture().sharesDataWith(w.box("Image1")->picture()));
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
        QTest::mouseClick(w.box("Image3"), Qt::LeftButton);
        QVERIFY(!w.form2.isMinimized());
        QVERIFY(enlarged->picture().sharesDataWith(w.box("Image3")->picture()));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        QVERIFY(!w.form2.isVisible());

        // The next result panel is back at its size, without the photograph.
        while (w.form1.isVisible())
            Enter(w.form1);
        QVERIFY(!w.form2.isMaximized());
        QCOMPARE(w.form2.windowTitle(), QStringLiteral("Start page"));
        QVERIFY(!enlarged->isVisible());
        QCOMPARE(enlarged->size(), QSize(0, 0));
        QTRY_COMPARE(w.form2.size(), QSize(392, 183));
    }

    // Decoded photographs live only as long as a box on screen shows them: the picture view's
    // copy goes when the view is closed.
    void decodedPicturesOutliveNoBox() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");
        const std::array<const char*, 3> names{"Image1", "Image3", "Image2"};
        auto held = [&] {
            std::vector<std::weak_ptr<const DecodedImage>> images;
            for (const char* name : names)
                if (w.box(name)->isVisibleTo(&w.form1)) {
                    w.box(name)->picture().decode();
                    images.push_back(w.box(name)->picture().decodedImage());
                }
            return images;
        };
        auto enlargeAndClose = [&](const char* name) {
            QTest::mouseClick(w.box(name), Qt::LeftButton);
            QVERIFY(enlarged->isVisible());
            QVERIFY(enlarged->picture().decode() != nullptr);
            QTest::mouseClick(enlarged, Qt::LeftButton);
            QVERIFY(!w.form2.isVisible());
            QVERIFY(enlarged->picture().isNull());
        };

        auto boxesShown = [&] {
            const std::array<bool, 3> shown = ExpectedBoxes(w.item());
            return std::count(shown.begin(), shown.end(), true);
        };
        while (boxesShown() != 3)
            answerRight(w);
        const auto three = held();
        QCOMPARE(three.size(), std::size_t{3});
        for (const char* name : names)
            enlargeAndClose(name);
        answerRight(w);
        // The last question's images are let go on a worker thread, soon after the press.
        for (const auto& image : three)
            QTRY_COMPARE(image.use_count(), 0L);

        while (boxesShown() != 1)
            answerRight(w);
        QVERIFY(w.form1.isVisible());
        const auto one = held();
        QCOMPARE(one.size(), std::size_t{1});
        enlargeAndClose(w.box("Image1")->isVisibleTo(&w.form1) ? "Image1" : "Image3");
        // Held by the box on screen alone, and gone with the next question.
        QCOMPARE(one.front().use_count(), 1L);
        answerRight(w);
        QTRY_COMPARE(one.front().use_count(), 0L);
    }

    // Item 0's first photograph is missing: reported once its read is done, before the round
    // starts; the round is whole.
    void missingPhotographAtStart() {
        folder_->remove(PictureSet::Set0, 0);
        Windows& w = make();
        AwaitPictures();
        QCOMPARE(w.errors.boxes.size(), std::size_t{1});
        const QString path = QString::fromStdString(folder_->file(PictureSet::Set0, 0).string());
        QCOMPARE(w.errors.boxes[0].text,
                 QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(path));
        QCOMPARE(w.errors.boxes[0].title,
                 ApplicationTitle(QCoreApplication::applicationFilePath()));
        QVERIFY(w.box("Image1")->isVisibleTo(&w.form1));
        QVERIFY(w.box("Image1")->picture().empty());
        QCOMPARE(QSize(w.box("Image3")->picture().width(), w.box("Image3")->picture().height()),
                 PhotographSize(0, PictureSet::Set2));
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));

        QVERIFY(startQuiz(w));
        QTest::mouseClick(w.box("Image1"), Qt::LeftButton);
        QVERIFY(!w.form2.isVisible());

        // A wrong first answer counts 1/1, and the round has 18 questions, item 0 once.
        Enter(w.form1);
        QCOMPARE(w.label("Label7")->text(), QStringLiteral(" Chyb: 1/1 "));
        Enter(w.form1);
        int questions = 1;
        while (w.form1.isVisible()) {
            QVERIFY(w.item() != 0);
            ++questions;
            answerRight(w);
        }
        QCOMPARE(questions, 18);
        QCOMPARE(w.score()->text(), QStringLiteral("Začátečník: Skore: 1 / 18"));
    }

    // Files that are no JPEG fail at load; their boxes stay empty, never an earlier plant's.
    void notJpegPhotographsDuringTheRound() {
        const QByteArray text("this is no photograph");
        for (int item = 1; item < ItemCount; ++item)
            if (HasPicture(PictureSet::Set2, item))
                folder_->write(PictureSet::Set2, item, {text.begin(), text.end()});
        Windows& w = make();
        QVERIFY(startQuiz(w));
        int failed = 0;
        while (w.form1.isVisible()) {
            if (w.item() != 0 && HasPicture(PictureSet::Set2, w.item())) {
                ++failed;
                QVERIFY(w.box("Image3")->isVisible());
                QVERIFY(w.box("Image3")->picture().empty());
                QTest::mouseClick(w.box("Image3"), Qt::LeftButton);
                QVERIFY(!w.form2.isVisible());
            }
            QCOMPARE(w.label("Label6")->text(), QString::number(w.questionNo()) + ". ");
            answerRight(w);
        }
        QCOMPARE(failed, 14);
        QCOMPARE(w.errors.texts(), QStringList(failed, QStringLiteral("JPEG error #53.")));
    }

    // An empty file loads, fails once when first drawn, and opens no picture view.
    void emptyPhotograph() {
        folder_->write(PictureSet::Set0, 0, {});
        Windows& w = make();
        QVERIFY(w.errors.boxes.empty());
        QVERIFY(startQuiz(w));
        QTRY_COMPARE(w.errors.texts(), QStringList{QStringLiteral("JPEG error #42.")});
        w.box("Image1")->repaint();
        QTest::qWait(50);
        QCOMPARE(w.errors.boxes.size(), std::size_t{1});
        QTest::mouseClick(w.box("Image1"), Qt::LeftButton);
        QVERIFY(!w.form2.isVisible());
    }

    // Item 0's photograph is gone when the round ends: reported, and the next round still ready.
    void missingPhotographAtTheEndOfTheRound() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        folder_->remove(PictureSet::Set0, 0);
        answerRightUntil(w, 18);
        Enter(w.form1);
        QVERIFY(w.correction()->isVisible());
        Enter(w.form1);
        QVERIFY(!w.form1.isVisible());
        QCOMPARE(w.errors.boxes.size(), std::size_t{1});
        QVERIFY(w.errors.boxes[0].text.startsWith(QStringLiteral("Cannot open file \"")));
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));
        QVERIFY(!w.correction()->isVisibleTo(&w.form1));
        QVERIFY(w.list()->isEnabled());
        QCOMPARE(w.list()->currentIndex(), -1);
        QVERIFY(w.box("Image1")->isVisibleTo(&w.form1));
        QVERIFY(w.box("Image1")->picture().empty());
    }

    // The next question's item is decided once, from one seed, when a question is shown; painting
    // and the picture view change nothing, and the press poses exactly that item. After the last
    // question the next is the next round's item 0, decided without a seed.
    void nextItemIsDecidedOnceWhenAQuestionIsShown() {
        Windows& w = make();
        QVERIFY(startQuiz(w));
        QCOMPARE(w.seeds, 1u);
        const std::array<const char*, 3> names{"Image1", "Image3", "Image2"};
        for (int question = 1; question <= 18; ++question) {
            const int planned = w.nextItem();
            const unsigned seeds = w.seeds;
            QCOMPARE(planned == 0, question == 18);
            QVERIFY(planned >= 0);
            w.form1.repaint();
            // A hidden box keeps no picture: only the question's photographs are held.
            for (const char* name : names)
                QVERIFY(w.box(name)->isVisible() || w.box(name)->picture().isNull());
            for (const char* name : names) {
                if (!w.box(name)->isVisible())
                    continue;
                QTest::mouseClick(w.box(name), Qt::LeftButton);
                QVERIFY(w.form2.isVisible());
                QTest::mouseClick(w.get<PictureBox>(w.form2, "Image1"), Qt::LeftButton);
                QVERIFY(!w.form2.isVisible());
                break;
            }
            QCOMPARE(w.nextItem(), planned);
            QCOMPARE(w.seeds, seeds);
            answerRight(w);
            QCOMPARE(w.item(), planned);
            // Question 18 is planned without a seed: its next is item 0.
            QCOMPARE(w.seeds, seeds + (question == 17 ? 0 : 1));
        }
        QVERIFY(!w.form1.isVisible());
        QCOMPARE(w.questionNo(), 1);
    }

    // Each fault of a prepared photograph is told at its moment, once: a file that cannot be
    // loaded at the press that shows it, never while it is prepared; a decoding fault at the
    // first paint after that press. A file replaced after it was prepared is read again.
    void pictureErrorsAtTheirMoment_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("atPress");    // each box's message begins so; empty: none
        QTest::addColumn<QString>("afterPaint"); // each box's message; empty: none
        QTest::addColumn<bool>("showsPicture");
        QTest::addColumn<bool>("otherSize");
        QTest::addRow("missing file") << "missing" << "Cannot open file \"" << "" << false
                                      << false;
        QTest::addRow("not a JPEG") << "text" << "JPEG error #53." << "" << false << false;
        QTest::addRow("damaged image data")
            << "damaged" << "" << "JPEG error #35." << true << false;
        QTest::addRow("empty file") << "empty" << "" << "JPEG error #42." << false << false;
        QTest::addRow("replaced after preparing") << "replaced" << "" << "" << true << true;
    }
    void pictureErrorsAtTheirMoment() {
        QFETCH(QString, fault);
        QFETCH(QString, atPress);
        QFETCH(QString, afterPaint);
        QFETCH(bool, showsPicture);
        QFETCH(bool, otherSize);
        // Every photograph but item 0's is faulty before the quiz starts preparing.
        const QByteArray text("this is no photograph");
        for (int item = 1; item < ItemCount; ++item) {
            for (PictureSet set : PictureSets) {
                if (!HasPicture(set, item))
                    continue;
                if (fault == "missing")
                    folder_->remove(set, item);
                else if (fault == "text")
                    folder_->write(set, item, {text.begin(), text.end()});
                else if (fault == "damaged")
                    folder_->write(set, item, DamagedPhotograph(item, set));
                else if (fault == "empty")
                    folder_->write(set, item, {});
            }
        }
        Windows& w = make();
        QVERIFY(startQuiz(w));
        const int item = w.nextItem();
        QTRY_VERIFY(w.preparer()->ready());
        QCoreApplication::processEvents();
        QVERIFY(w.errors.boxes.empty());
        if (fault == "replaced")
            for (PictureSet set : PictureSets)
                if (HasPicture(set, item))
                    folder_->write(set, item, OtherPhotograph(item, set));

        answerRight(w);
        QCOMPARE(w.item(), item);
        const std::array<bool, 3> shown = ExpectedBoxes(item);
        const int boxes = static_cast<int>(std::count(shown.begin(), shown.end(), true));
        // A load fault comes with the press's photographs; a decoding fault with the first paint
        // of them, which may be made while they arrive. Painted twice more: each is told once.
        for (int paint = 0; paint < 2; ++paint) {
            w.form1.repaint();
            QCoreApplication::processEvents();
        }
        const QStringList told = w.errors.texts();
        QCOMPARE(told.size(), atPress.isEmpty() && afterPaint.isEmpty() ? 0 : boxes);
        for (const QString& message : told)
            QVERIFY2(atPress.isEmpty() ? message == afterPaint : message.startsWith(atPress),
                     qPrintable(message));

        const std::array<const char*, 3> names{"Image1", "Image3", "Image2"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const PictureBox* box = w.box(names[i]);
            QCOMPARE(box->isVisible(), shown[i]);
            if (!shown[i]) {
                QVERIFY(box->picture().isNull());
                continue;
            }
            const QSize size(box->picture().width(), box->picture().height());
            QCOMPARE(!box->picture().empty(), showsPicture);
            if (showsPicture)
                QCOMPARE(size, otherSize ? QSize(20 + item, 10 + PictureSets[i].folder())
                                         : PhotographSize(item, PictureSets[i]));
        }
    }

    // Ended in the middle of preparing the next question: the windows go, nothing is left behind.
    void quitWhilePreparing() {
        for (int item = 1; item < ItemCount; ++item)
            for (PictureSet set : PictureSets)
                if (HasPicture(set, item)) {
                    RawImage big;
                    big.width = 1600;
                    big.height = 1200;
                    big.pixels.assign(std::size_t{1600} * 1200 * 3, static_cast<std::uint8_t>(item));
                    folder_->write(set, item, EncodeJpeg(big));
                }
        // Destroyed right after creation, while the first preparation decodes.
        for (int run = 0; run < 3; ++run) {
            make();
            w_.reset();
        }
    }

    // Each control reads as its caption or its role; a photograph never reads as its plant.
    void accessibleNames() {
        Windows& w = make();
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
        QVERIFY(startQuiz(w));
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
        for (const char* name : {"Image1", "Image2", "Image3"})
            QCOMPARE(QAccessible::queryAccessibleInterface(w.box(name))->role(),
                     QAccessible::Graphic);
        // "Název" labels the answer control of the level.
        QCOMPARE(w.label("Label1")->buddy(), w.list());

        // A whole round of wrong answers: the correction reads its texts, the photographs never
        // read a plant's name, whichever is shown.
        while (w.form1.isVisible()) {
            for (const char* box : {"Image1", "Image2", "Image3"}) {
                const QString heard = AccessibleText(w.box(box)) + ' ' +
                                      AccessibleText(w.box(box), QAccessible::Description);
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
        }
        QCOMPARE(AccessibleText(w.score()), QStringLiteral("Začátečník: Skore: 18 / 18"));

        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        w.get<QRadioButton>(w.form2, "RadioButton2")->setChecked(true);
        QVERIFY(startQuiz(w));
        QCOMPARE(w.label("Label1")->buddy(), w.edit());
    }

    // The correction, the next question's number and the score are announced once each time
    // they are shown, also when the text is what it was a round ago. Needs an active bridge.
    void announcements() {
        if (qEnvironmentVariableIsEmpty("KVETLOR_A11Y_SESSION"))
            QSKIP("needs the accessibility bus: tests/e2e/a11y-session.sh runs this");
        Windows& w = make();
        QVERIFY(startQuiz(w));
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
            while (w.form1.isVisible())
                Enter(w.form1);
            QCOMPARE(Listening::heard(w.score()), QStringList{"Začátečník: Skore: 18 / 18"});
            QVERIFY(QTest::qWaitForWindowActive(&w.form2));
            Enter(w.form2);
            QVERIFY(startQuiz(w));
        }
    }

    void catalogueNamesArePrecomposed() {
        for (const auto& names : {ItemNames, ListNames})
            for (std::string_view name : names)
                QCOMPARE(Text(name).normalized(QString::NormalizationForm_C), Text(name));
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
        Windows& w = make();
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        w.get<QRadioButton>(w.form2, "RadioButton2")->setChecked(true);
        QVERIFY(startQuiz(w));
        w.edit()->setFocus();
        Type(*w.edit(), typed);
        QCOMPARE(w.edit()->text(), typed);
        Enter(w.form1);
        QCOMPARE(w.questionNo(), right ? 2 : 1);
        QCOMPARE(w.correction()->isVisible(), !right);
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
        Windows& w = make();
        QVERIFY(startQuiz(w));
        QTimer::singleShot(0, &w.form1, [&w, how] {
            switch (how) {
            case 0:
                w.form2.close();
                break;
            case 1:
                w.form1.close();
                break;
            case 2:
                while (w.form1.isVisible())
                    Enter(w.form1);
                QTest::mouseClick(w.get<QPushButton>(w.form2, "Button2"), Qt::LeftButton);
                break;
            case 3:
                w.form1.showMinimized();
                break;
            default:
                QTest::mouseClick(w.box("Image1"), Qt::LeftButton);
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

QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
