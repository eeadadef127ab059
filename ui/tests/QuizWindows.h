#pragma once

// What the window tests share: both windows as the program makes them on a folder of
// photographs of the test's own, and the keyboard and the round driven as a user drives them.
#include "quiz/Album.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/RecordingDisplay.h"

#include <QSignalSpy>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvetlor {
class PictureBox;
class PicturePreparer;
class QuestionPictures;
} // namespace kvetlor

namespace kvetlor::testing {

QString Text(std::string_view utf8);
// Item's right answer.
QString Name(int item);

// A photograph whose size tells its item and set apart: (40 + item) × (30 + set's folder).
std::vector<std::uint8_t> Photograph(int item, PictureSet set);
QSize PhotographSize(int item, PictureSet set);

// Whether item shows set's photograph, by the groups of the catalogue: items 2, 5 and 8 have
// all three, 4, 6 and 11 the whole plant only, 12 to 17 the flowers only, the rest those two.
bool Shows(int item, PictureSet set);
// The sets item shows, in the order of the set table.
std::vector<PictureSet> SetsShown(int item);

// The system's own text for err in the running locale, without its trailing full stops.
QString SystemText(int err);
// What the box says of a photograph file that is not there, at its absolute path.
QString NoSuchFileText(const std::filesystem::path& file);

// Every catalogue photograph in a fresh folder, which is the working directory meanwhile.
class PictureFolder {
public:
    PictureFolder();
    ~PictureFolder();
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    std::filesystem::path file(PictureSet set, int item) const;
    void write(PictureSet set, int item, const std::vector<std::uint8_t>& bytes) const;
    void remove(PictureSet set, int item) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Both windows as the program makes them, with a fixed sequence of seeds, counted, on album's
// photographs: the catalogue's sets unless told otherwise.
struct Windows {
    RecordingDisplay errors;
    unsigned seeds = 0;
    TForm1 form1;
    TForm2 form2{form1, errors};

    explicit Windows(Album album = Album::CatalogueSets())
        : form1(
              errors, [this] { return ++seeds; }, std::move(album)) {
        form1.setStartWindow(&form2);
    }

    template <class T> static T* get(QWidget& window, const char* name) {
        T* control = window.findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr)
            qFatal("no control %s", name);
        return control;
    }
    QComboBox* list();
    QLineEdit* edit();
    QPushButton* quizButton();
    QLabel* label(const char* name);
    QWidget* correction();
    PictureBox* box(PictureSet set) const { return form1.box(set); }
    QLabel* score();

    int item() const { return form1.round().CurrentItem; }
    int nextItem() const { return form1.round().NextItem; }
    int questionNo() const { return form1.round().QuestionNo; }
    QuestionPictures& pictures();
    PicturePreparer& preparer();
};

// A fresh picture folder for each test function, and the windows made on it.
class WindowsFixture {
public:
    void begin() { folder_ = std::make_unique<PictureFolder>(); }
    void end();

    PictureFolder& folder() { return *folder_; }
    // New windows in place of any earlier ones.
    Windows& make();
    void destroy() { windows_.reset(); }

private:
    std::unique_ptr<PictureFolder> folder_;
    std::unique_ptr<Windows> windows_;
};

// Runs the event loop until the question's photographs have come from the workers, as the
// user sees them a moment after the press.
void AwaitPictures();
// A key the way the keyboard sends it: to the focus widget of the active window.
void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Enter(QWidget& window);
// Typing, one key event per character; QTest::keyClicks takes only Latin-1 letters.
void Type(QWidget& widget, const QString& text);

// How long a window is given to become active: under a window manager on a machine busy with
// other tests, openbox can take over 10 s to hand the focus over (offscreen it is at once).
inline constexpr int ActivationWait = 20000;
// "OK" on the level panel: the quiz window takes the focus.
bool StartQuiz(Windows& w);
// Whether the last press moved on from question before of a full round: to the next one, or
// after the round's last to the result panel with the next round's first question ready. Logs
// why not.
bool MovedOn(const Windows& w, int before);
// The right name for the level, then Enter; whether that moved on.
bool AnswerRight(Windows& w);
// Right answers until question questionNo shows; false as soon as a press does not move on.
bool AnswerRightUntil(Windows& w, int questionNo);
// Enter until the round ends, at most two presses a question.
bool FinishRound(Windows& w);
// Whether the question shows exactly its item's boxes, each with its photograph. Logs why not.
bool BoxesShowItem(Windows& w, const char* where);

// Tells when the next question's photographs are read and decoded in the background. ready()
// alone holds as well when nothing was asked to be prepared, so files must be there too.
class PreparationWatch {
public:
    explicit PreparationWatch(Windows& w);
    // Waits until a preparation of at least one file is finished; false when none comes.
    bool await(int timeoutMs = 10000);

private:
    Windows& w_;
};

} // namespace kvetlor::testing
