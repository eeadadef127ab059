// A whole lesson and more: 200 rounds through the real windows on the sample set, by simulated
// presses, with right and wrong answers, both levels and enlarged picture views. Every round must
// pose 18 questions with item 0 first, and the resident memory must not grow once warmed up.
#include "pictures/PictureBox.h"
#include "pictures/WorkerThreads.h"
#include "quiz/Catalogue.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/RecordingDisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <malloc.h>
#include <memory>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KVETLOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVETLOR_ASAN 1
#endif
#endif

using namespace kvetlor;

namespace {

constexpr int Rounds = 200;
// Caches, fonts and the allocator settle during the first rounds, and the image pool's spare
// buffers come to the sizes of the largest photographs (their pages stay resident for reuse);
// growth is measured after that.
constexpr int WarmRound = 50;
// Between rounds the windows hold question 1's photographs, the next question's prepared ones
// and the pool's spares, more or less depending on which; the least over twenty rounds is the floor
// that a leak would raise.
constexpr int Window = 20;
[[maybe_unused]] constexpr double AllowedGrowthMiB = 4.0;

double ResidentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/statm");
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const double pages = fields.value(1).toDouble();
    return pages * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Resident memory once the allocator has handed its free pages back: what the program holds.
double HeldMiB() {
    ::malloc_trim(0);
    return ResidentMiB();
}

double Least(const std::vector<double>& held, int firstRound) {
    const auto begin = held.begin() + (firstRound - 1);
    return *std::min_element(begin, begin + Window);
}

QString Name(int item) {
    const std::string_view name = ItemNames[static_cast<std::size_t>(item)];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

template <class T> T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr)
        qFatal("no control %s", name);
    return control;
}

// Enter as the keyboard sends it: to the focus widget of the window, or to the window.
void Enter(QWidget& window) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == &window ? focus : &window,
                    Qt::Key_Return);
}

// The question's photographs come from the workers a moment after the press.
bool AwaitPictures(const TForm1& form1) {
    return QTest::qWaitFor([&] { return !form1.picturesPending(); }, 20000);
}

class SoakTest : public QObject {
    Q_OBJECT

    testing::RecordingDisplay errors_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::mt19937 choices_{20261218};
    int pictureViews_ = 0;
    int decodedPictures_ = 0;

    bool chance(int percent) {
        return std::uniform_int_distribution<int>(0, 99)(choices_) < percent;
    }

    // Lets the windows paint the photographs the workers decoded, and counts those shown.
    void paintAll() {
        QCoreApplication::processEvents();
        for (PictureSet set : PictureSets) {
            const PictureBox* box = form1_->box(set);
            if (box->isVisible() && box->picture().state() == JpegPicture::State::Decoded)
                ++decodedPictures_;
        }
    }

    void answer(bool right) {
        const int item = form1_->round().CurrentItem;
        const QString text = Name(right ? item : (item + 1 + item % 5) % ItemCount);
        if (form1_->round().Advanced) {
            auto* edit = Control<QLineEdit>(*form1_, "Edit1");
            edit->setFocus();
            for (QChar c : text)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        } else {
            auto* list = Control<QComboBox>(*form1_, "ComboBox1");
            list->setCurrentIndex(list->findText(text));
        }
        Enter(*form1_);
    }

    // Opens the enlarged view of one of the question's photographs and closes it again.
    bool viewPicture() {
        // The topmost first: the set 3 box lies over set 0's.
        for (auto set = PictureSets.rbegin(); set != PictureSets.rend(); ++set) {
            PictureBox* box = form1_->box(*set);
            if (!box->isVisible())
                continue;
            QTest::mouseClick(box, Qt::LeftButton);
            auto* enlarged = Control<PictureBox>(*form2_, "Image1");
            if (!form2_->isVisible() || form2_->windowTitle() != QStringLiteral("Detajl") ||
                !enlarged->picture().sharesDataWith(box->picture()))
                return false;
            QCoreApplication::processEvents();
            QTest::mouseClick(enlarged, Qt::LeftButton);
            ++pictureViews_;
            form1_->activateWindow();
            return !form2_->isVisible() && QTest::qWaitForWindowActive(form1_.get());
        }
        return false;
    }

    // One round from the level panel to the result panel and back to the level panel.
    void playRound(int round) {
        const bool advanced = round % 3 == 2;
        QVERIFY(QTest::qWaitForWindowActive(form2_.get()));
        QTest::mouseClick(
            Control<QRadioButton>(*form2_, advanced ? "RadioButton2" : "RadioButton1"),
            Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(*form2_, "Button1"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(form1_.get()));
        QCOMPARE(form1_->round().Advanced, advanced);

        std::set<int> asked;
        int questions = 0;
        int wrong = 0;
        auto* button = Control<QPushButton>(*form1_, "BitBtn1");
        while (form1_->isVisible()) {
            const RoundState& state = form1_->round();
            QCOMPARE(button->text(), QStringLiteral("OK"));
            ++questions;
            QCOMPARE(state.QuestionNo, questions);
            if (questions == 1)
                QCOMPARE(state.CurrentItem, 0);
            QVERIFY(asked.insert(state.CurrentItem).second);
            QVERIFY(AwaitPictures(*form1_));
            paintAll();
            if (chance(15))
                QVERIFY(viewPicture());

            const bool right = !chance(25);
            answer(right);
            if (!right) {
                ++wrong;
                QVERIFY(Control<QWidget>(*form1_, "GroupBox3")->isVisible());
                QCOMPARE(button->text(), questions == QuestionsPerRound
                                             ? QStringLiteral("Start page")
                                             : QStringLiteral("NEXT"));
                Enter(*form1_);
            }
            QVERIFY(questions <= QuestionsPerRound);
        }
        QCOMPARE(questions, QuestionsPerRound);
        QCOMPARE(static_cast<int>(asked.size()), ItemCount);
        QVERIFY(form2_->isVisible());
        QCOMPARE(Control<QLabel>(*form2_, "Label1")->text(),
                 QStringLiteral("%1: Skore: %2 / %3")
                     .arg(advanced ? QStringLiteral("Pokročilý") : QStringLiteral("Začátečník"))
                     .arg(wrong)
                     .arg(QuestionsPerRound));

        // "Znovu": back to the level panel for the next round.
        QVERIFY(QTest::qWaitForWindowActive(form2_.get()));
        QTest::mouseClick(Control<QPushButton>(*form2_, "Button3"), Qt::LeftButton);
        QVERIFY(Control<QWidget>(*form2_, "GroupBox1")->isVisible());
    }

private slots:
    // As the program's main() does: the memory measured is the program's.
    void initTestCase() { KeepLargeAllocationsMapped(); }

    void twoHundredRounds() {
        form1_ = std::make_unique<TForm1>(errors_, [n = 0u]() mutable { return ++n; });
        form2_ = std::make_unique<TForm2>(*form1_, errors_);
        form1_->setStartWindow(form2_.get());

        std::vector<double> raw;
        std::vector<double> held;
        for (int round = 1; round <= Rounds; ++round) {
            playRound(round);
            if (QTest::currentTestFailed()) {
                qWarning("round %d failed", round);
                return;
            }
            raw.push_back(ResidentMiB());
            held.push_back(HeldMiB());
            if (round % 50 == 0 || round == WarmRound)
                qInfo("after round %d: resident %.1f MiB, %.1f MiB after trimming", round,
                      raw.back(), held.back());
        }
        qInfo("%d picture views, %d photographs decoded and drawn", pictureViews_,
              decodedPictures_);
        QVERIFY(errors_.empty());
        QVERIFY(pictureViews_ > Rounds);

        const double early = Least(held, WarmRound);
        const double late = Least(held, Rounds - Window + 1);
        qInfo("least held over rounds %d-%d: %.1f MiB, over rounds %d-%d: %.1f MiB", WarmRound,
              WarmRound + Window - 1, early, Rounds - Window + 1, Rounds, late);
#ifdef KVETLOR_ASAN
        // The address sanitizer keeps freed memory in quarantine, so resident memory says nothing
        // here; its leak check at exit does.
        qInfo("sanitizer build: resident memory not compared");
#else
        QVERIFY2(late - early <= AllowedGrowthMiB,
                 qPrintable(QStringLiteral("held memory grew from %1 MiB to %2 MiB")
                                .arg(early, 0, 'f', 1)
                                .arg(late, 0, 'f', 1)));
#endif

        // Released here, so that a leak check at exit sees everything the windows held.
        form2_.reset();
        form1_.reset();
    }
};

} // namespace

QTEST_MAIN(SoakTest)
#include "SoakTest.moc"
