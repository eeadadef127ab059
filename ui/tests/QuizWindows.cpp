/*
 * Builds the quiz and start windows on a temporary folder of generated photographs and drives them
 * by key events. A fixture keeps that folder as the working directory while it exists and makes
 * the windows on it. Key presses go through one helper that then waits for the question's
 * photographs, so the round helpers built on it read a settled question number and settled boxes.
 * Those helpers report failure by returning false, mostly with a logged reason, and leave the
 * assertion to the test.
 */
#include "ui/tests/QuizWindows.h"

#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"
#include "pictures/tests/QtFixtures.h"
#include "samples/JpegWriter.h"
#include "ui/QuestionPictures.h"
#include "ui/tests/QuestionPicturesProbe.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <system_error>

namespace kvetlor::testing {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Name(int item) {
    return Text(ItemNames[static_cast<std::size_t>(item)]);
}

// The size must stay in step with PhotographSize(), which BoxesShowItem() compares against. Item 5
// is 45 pixels wide; its grey level is 5 * 13 = 65, and the highest item, 17, gives 221, which
// still fits a byte.
std::vector<std::uint8_t> Photograph(int item, PictureSet set) {
    RawImage image;
    image.width = 40 + item;
    image.height = 30 + set.folder();
    image.pixels.assign(static_cast<std::size_t>(image.width) *
                            static_cast<std::size_t>(image.height) * 3,
                        static_cast<std::uint8_t>(item * 13));
    return EncodeJpeg(image);
}

QSize PhotographSize(int item, PictureSet set) {
    return {40 + item, 30 + set.folder()};
}

// The item numbers are written out here rather than asked of HasPicture(), so a change to the
// catalogue's groups has to be repeated here. Item 11 passes the first test and fails the second;
// item 14 does the reverse.
bool Shows(int item, PictureSet set) {
    if (set == PictureSet::Set0)
        return item < 12;
    if (set == PictureSet::Set2)
        return item != 4 && item != 6 && item != 11;
    return item == 2 || item == 5 || item == 8;
}

std::vector<PictureSet> SetsShown(int item) {
    std::vector<PictureSet> sets;
    for (PictureSet set : PictureSets)
        if (Shows(item, set))
            sets.push_back(set);
    return sets;
}

QString SystemText(int err) {
    QString text = QString::fromLocal8Bit(std::generic_category().message(err).c_str());
    // NoSuchFileText() puts its own full stop after this text, so one left here would be doubled.
    while (!text.isEmpty() && (text.back() == u'.' || text.back().isSpace()))
        text.chop(1);
    return text;
}

QString NoSuchFileText(const std::filesystem::path& file) {
    // Both values go in with one arg() call: chained calls would take a "%2" inside the path for a
    // placeholder.
    return QStringLiteral("Cannot open file \"%1\". %2.")
        .arg(QString::fromStdString(file.string()), SystemText(ENOENT));
}

PictureFolder::PictureFolder()
    : previous_(QDir::currentPath()) {
    for (int item = 0; item < ItemCount; ++item)
        for (PictureSet set : PictureSets)
            if (HasPicture(set, item))
                write(set, item, Photograph(item, set));
    QDir::setCurrent(dir_.path());
}

// The working directory is put back before the members are destroyed, so the process has left the
// temporary folder by the time dir_ deletes it.
PictureFolder::~PictureFolder() {
    QDir::setCurrent(previous_);
}

std::filesystem::path PictureFolder::file(PictureSet set, int item) const {
    return std::filesystem::path(dir_.path().toStdString()) / PicturePath(set, item);
}

void PictureFolder::write(PictureSet set, int item, const std::vector<std::uint8_t>& bytes) const {
    WriteBytes(file(set, item), bytes);
}

void PictureFolder::remove(PictureSet set, int item) const {
    // A file that is already gone is no error here; other failures throw.
    std::filesystem::remove(file(set, item));
}

QComboBox* Windows::list() {
    return get<QComboBox>(form1, "ComboBox1");
}
QLineEdit* Windows::edit() {
    return get<QLineEdit>(form1, "Edit1");
}
QPushButton* Windows::quizButton() {
    return get<QPushButton>(form1, "BitBtn1");
}
QLabel* Windows::label(const char* name) {
    return get<QLabel>(form1, name);
}
QWidget* Windows::correction() {
    return get<QWidget>(form1, "GroupBox3");
}
QLabel* Windows::score() {
    return get<QLabel>(form2, "Label1");
}

QuestionPictures& Windows::pictures() {
    auto* pictures = form1.findChild<QuestionPictures*>();
    if (pictures == nullptr)
        qFatal("the quiz window has no QuestionPictures");
    return *pictures;
}

PicturePreparer& Windows::preparer() {
    return QuestionPicturesProbe::preparer(pictures());
}

void WindowsFixture::end() {
    // The windows go first, as they work on photographs in the folder.
    windows_.reset();
    folder_.reset();
}

Windows& WindowsFixture::make() {
    // Without this reset the new windows would be built while the old ones still exist. References
    // from an earlier make() dangle from here on.
    windows_.reset();
    windows_ = std::make_unique<Windows>();
    return *windows_;
}

void AwaitPictures() {
    // The quiz windows are picked out first: the wait runs the event loop, in which other
    // top-level windows (a review, an enlarged view) may go.
    std::vector<QPointer<TForm1>> quizzes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* quiz = qobject_cast<TForm1*>(window))
            quizzes.emplace_back(quiz);
    // On a timeout the macro records a test failure and returns from this function, so later
    // windows are not waited for and the caller carries on.
    for (const QPointer<TForm1>& quiz : quizzes)
        QTRY_VERIFY_WITH_TIMEOUT(quiz.isNull() || !quiz->picturesPending(), 20000);
}

void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window does not count: the key then goes to the given window itself.
    QTest::keyClick(focus != nullptr && focus->window() == &window ? focus : &window, key,
                    modifiers);
    AwaitPictures();
}

void Enter(QWidget& window) {
    Press(window, Qt::Key_Return);
}

void Type(QWidget& widget, const QString& text) {
    // The character travels as the event's text, with no key code, straight to the widget whether
    // or not it has the focus.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

bool StartQuiz(Windows& w) {
    if (!QTest::qWaitForWindowActive(&w.form2, ActivationWait))
        return false;
    Enter(w.form2);
    // Taken before the wait below, which runs the event loop again and could change which window
    // is active.
    const bool active =
        QTest::qWaitForWindowActive(&w.form1, ActivationWait) && !w.form2.isVisible();
    AwaitPictures();
    return active;
}

bool MovedOn(const Windows& w, int before) {
    // A full round after a full round is as long as the one before: fewer than QuestionsPerRound
    // where plants are left out.
    const int length = RoundLength(w.form1.round());
    // With 18 questions, a press on question 5 must leave the window open on question 6; a press
    // on 18 must hide it with question 1 ready.
    const bool moved = before < length ? w.form1.isVisible() && w.questionNo() == before + 1
                                       : !w.form1.isVisible() && w.questionNo() == 1;
    if (!moved)
        qWarning("question %d of %d did not move on: question %d shows, the quiz window is %s",
                 before, length, w.questionNo(), w.form1.isVisible() ? "shown" : "hidden");
    return moved;
}

bool AnswerRight(Windows& w) {
    // Read before the press, which changes the number.
    const int before = w.questionNo();
    if (w.form1.round().Advanced)
        w.edit()->setText(Name(w.item()));
    else
        w.list()->setCurrentIndex(w.list()->findText(Name(w.item())));
    Enter(w.form1);
    return MovedOn(w, before);
}

bool AnswerRightUntil(Windows& w, int questionNo) {
    // After the last question the number falls back to 1, so a higher target would never be
    // reached.
    if (questionNo > QuestionsPerRound) {
        qWarning("a round of %d questions has no question %d", QuestionsPerRound, questionNo);
        return false;
    }
    // Each press moves on by one question or fails, so this ends within the round.
    while (w.questionNo() < questionNo)
        if (!AnswerRight(w))
            return false;
    return true;
}

bool FinishRound(Windows& w) {
    // Nothing is typed or chosen. A wrong answer can take a second press to leave its correction,
    // hence two per question.
    for (int press = 0; press < 2 * QuestionsPerRound && w.form1.isVisible(); ++press)
        Enter(w.form1);
    if (w.form1.isVisible())
        qWarning("the round did not end after %d presses: question %d shows", 2 * QuestionsPerRound,
                 w.questionNo());
    return !w.form1.isVisible();
}

bool BoxesShowItem(Windows& w, const char* where) {
    const int item = w.item();
    bool right = true;
    for (PictureSet set : PictureSets) {
        const PictureBox* box = w.box(set);
        // Relative to the quiz window, so a box counts as shown even while that window itself is
        // hidden.
        const bool shown = box->isVisibleTo(&w.form1);
        const QSize size(box->picture().width(), box->picture().height());
        if (shown != Shows(item, set) || (shown && size != PhotographSize(item, set))) {
            qWarning("%s: item %d, set %d's box %s is %s, its photograph %dx%d", where, item,
                     set.folder(), box->objectName().toLatin1().constData(),
                     shown ? "shown" : "hidden", size.width(), size.height());
            right = false;
        }
    }
    return right;
}

PreparationWatch::PreparationWatch(Windows& w)
    : w_(w) {}

bool PreparationWatch::await(int timeoutMs) {
    return QTest::qWaitFor(
        [this] {
            // Looked up afresh at each poll, while qWaitFor() runs the event loop between polls.
            const PicturePreparer& preparer = w_.preparer();
            return PicturePreparerProbe::preparing(preparer) > 0 &&
                   PicturePreparerProbe::ready(preparer);
        },
        timeoutMs);
}

} // namespace kvetlor::testing
