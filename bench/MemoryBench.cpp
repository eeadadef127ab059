// Peak memory of the quiz window's photographs with every photograph a 200 MP photo-like file,
// the questions moved on at a fixed pace of presses, against the question budget's bytes; and
// what stays resident once a question of two 200 MP photographs is followed by small ones. Each
// run is a child process of its own, so that its peak (VmHWM) is its own.

#include "Fixtures.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureBox.h"
#include "pictures/WorkerThreads.h"
#include "quiz/Album.h"
#include "quiz/Catalogue.h"
#include "ui/ErrorDisplay.h"
#include "ui/QuestionPictures.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvetlor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr double MiB = 1048576.0;

// A folder of the catalogue's sets whose files are hard links to two written ones: big for
// the items bigItems says, small for the others.
class PhotoFolder {
public:
    PhotoFolder(const Bytes& big, const Bytes& small, const std::function<bool(int)>& bigItems) {
        const fs::path bigFile = dir_.write("big.jpg", big);
        const fs::path smallFile = dir_.write("small.jpg", small);
        for (PictureSet set : PictureSets)
            for (int item = 0; item < ItemCount; ++item)
                if (HasPicture(set, item)) {
                    const fs::path file = path() / PicturePath(set, item);
                    fs::create_directories(file.parent_path());
                    fs::create_hard_link(bigItems(item) ? bigFile : smallFile, file);
                }
    }

    const fs::path& path() const { return dir_.path(); }

private:
    testing::TempDir dir_;
};

// A line of /proc/self/status in MiB: VmHWM (the peak resident) or VmRSS.
double StatusMiB(const char* field) {
    double kb = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
                kb = std::atof(line + length + 1);
                break;
            }
        std::fclose(status);
    }
    return kb / 1024.0;
}

class SilentErrors final : public ErrorDisplay {
protected:
    void present(const QString&, const QString&) override {}
};

// A question after another, each held on screen for its time before the next press.
struct Press {
    int item;
    milliseconds held;
};

struct Figures {
    double startMiB = 0;
    double peakMiB = 0;
    // Resident after the presses, once every photograph is in and the workers are idle.
    double endMiB = 0;
    // Resident once the first firstPresses questions have had their time.
    double afterFirstMiB = 0;
    // Photographs that reached their boxes, and those that failed (refused over the budget too).
    int arrived = 0;
    int failed = 0;
    char firstFailure[96] = {};
};

void RunFor(milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The quiz window's photographs as it drives them: the question's photographs shown at each
// press, the next question's prepared once they are all in.
Figures Play(const fs::path& folder, const std::vector<Press>& presses, std::size_t firstPresses) {
    int argc = 1;
    char name[] = "memory_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QDir::setCurrent(QString::fromStdString(folder.string()));
    QWidget area;
    area.resize(3 * 420, 540);
    QuestionPictures::Boxes boxes{};
    int x = 0;
    for (PictureBox*& box : boxes) {
        box = new PictureBox(&area);
        box->setGeometry(x, 0, 409, 529);
        x += 420;
    }
    SilentErrors errors;
    QuestionPictures pictures(boxes, area, errors);
    area.show();
    Figures figures;
    std::size_t shown = 0;
    QObject::connect(&pictures, &QuestionPictures::allArrived, [&] {
        if (shown < presses.size())
            pictures.prepareAhead(CatalogueFiles(presses[shown].item));
    });
    QObject::connect(&pictures, &QuestionPictures::pictureFailed, [&](PictureSet set) {
        if (figures.failed++ == 0)
            std::snprintf(figures.firstFailure, sizeof figures.firstFailure, "%s",
                          pictures.failure(set).toUtf8().constData());
    });
    QObject::connect(&pictures, &QuestionPictures::pictureArrived,
                     [&](PictureSet, bool) { ++figures.arrived; });
    RunFor(milliseconds(200));
    figures.startMiB = StatusMiB("VmRSS");
    for (const Press& press : presses) {
        ++shown;
        pictures.show(CatalogueFiles(press.item));
        RunFor(press.held);
        if (shown == firstPresses)
            figures.afterFirstMiB = StatusMiB("VmRSS");
    }
    // The last question looked at until its photographs are in and the next one's prepared.
    while (pictures.pending())
        RunFor(milliseconds(50));
    RunFor(milliseconds(3000));
    figures.peakMiB = StatusMiB("VmHWM");
    figures.endMiB = StatusMiB("VmRSS");
    return figures;
}

Figures PlayInChild(const fs::path& folder, const std::vector<Press>& presses,
                    std::size_t firstPresses = 0) {
    Figures figures;
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0)
        return figures;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const Figures played = Play(folder, presses, firstPresses);
        [[maybe_unused]] const auto n = ::write(fds[1], &played, sizeof played);
        // The workers may still be winding down: nothing of the process is needed any more.
        ::_exit(0);
    }
    ::close(fds[1]);
    if (::read(fds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
        std::fprintf(stderr, "a child gave no figures\n");
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return figures;
}

// presses questions in the catalogue's order, each held for held.
std::vector<Press> Steady(int presses, milliseconds held, int firstItem = 0) {
    std::vector<Press> out;
    for (int i = 0; i < presses; ++i)
        out.push_back({(firstItem + i) % ItemCount, held});
    return out;
}

} // namespace
} // namespace kvetlor

int main() {
    using namespace kvetlor;
    // Set as the program's main() sets it: large blocks go back to the system when freed.
    KeepLargeAllocationsMapped();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double budgetMiB = static_cast<double>(QuestionBudget.bytes) / MiB;

    // Written before any child, so that no child is forked from a process with threads, and
    // the files' bytes let go before, so that no child starts with them resident. Grain as in the
    // other benchmarks' photo-like files, whose bytes are many.
    const Bytes small = testing::RealPhoto(1600, 1200);
    const auto all = [](int) { return true; };
    struct Kind {
        const char* name;
        std::unique_ptr<PhotoFolder> folder;
    };
    std::vector<Kind> kinds;
    // Item 0 has photographs in two sets.
    static_assert(HasPicture(PictureSet::Set0, 0) && HasPicture(PictureSet::Set2, 0) &&
                  !HasPicture(PictureSet::Set3, 0));
    std::unique_ptr<PhotoFolder> firstBig;
    std::unique_ptr<PhotoFolder> allSmall;
    for (const bool progressive : {false, true}) {
        const Bytes big =
            testing::RealPhoto(16320, 12240, {.progressive = progressive, .grain = 64});
        const char* name = progressive ? "progressive" : "baseline";
        std::printf("200 MP photo-like file, %s: 16320 x 12240, %.1f MiB\n", name,
                    static_cast<double>(big.size()) / MiB);
        kinds.push_back({name, std::make_unique<PhotoFolder>(big, small, all)});
        if (!progressive) {
            firstBig =
                std::make_unique<PhotoFolder>(big, small, [](int item) { return item == 0; });
            allSmall = std::make_unique<PhotoFolder>(big, small, [](int) { return false; });
        }
    }
    std::printf("Small ones: 1600 x 1200, %.2f MiB; the question budget %.0f MiB\n",
                static_cast<double>(small.size()) / MiB, budgetMiB);

    struct Pace {
        const char* name;
        int presses;
        milliseconds held;
    };
    const Pace paces[] = {{"100 ms", 36, milliseconds(100)},
                          {"1 s", 18, milliseconds(1000)},
                          {"2 s", 9, milliseconds(2000)},
                          {"3 s", 6, milliseconds(3000)}};
    struct Line {
        std::string what;
        Figures figures;
    };
    std::vector<Line> lines;
    for (const Kind& kind : kinds) {
        for (const Pace& pace : paces) {
            const std::string what = std::string(kind.name) + ", every " + pace.name + ", " +
                                     std::to_string(pace.presses) + " presses";
            std::printf("%s...\n", what.c_str());
            lines.push_back(
                {what, PlayInChild(kind.folder->path(), Steady(pace.presses, pace.held))});
        }
    }

    // Memory given back: item 0's two 200 MP photographs looked at for 3 s, then 12 questions of
    // small ones a second each; against the same presses with item 0 small too.
    std::vector<Press> giveBack{{0, milliseconds(3000)}};
    for (const Press& press : Steady(12, milliseconds(1000), 1))
        giveBack.push_back(press);
    std::printf("Two 200 MP photographs, then small ones...\n");
    const Figures after = PlayInChild(firstBig->path(), giveBack, 1);
    const Figures smallOnly = PlayInChild(allSmall->path(), giveBack, 1);

    std::printf("\nPeak resident memory (VmHWM) of 200 MP photographs against the question budget "
                "(%.0f MiB):\n",
                budgetMiB);
    for (const Line& line : lines) {
        const Figures& f = line.figures;
        std::printf("  %-34s start %5.0f MiB, peak %5.0f MiB = %.2f x budget, after %5.0f MiB; "
                    "%d photographs in boxes, %d failed%s%s\n",
                    line.what.c_str(), f.startMiB, f.peakMiB, f.peakMiB / budgetMiB, f.endMiB,
                    f.arrived, f.failed, f.failed > 0 ? ", the first: " : "", f.firstFailure);
    }
    std::printf("\nResident memory (VmRSS) after two 200 MP photographs and 12 small questions:\n");
    std::printf("  two 200 MP first: at the 200 MP question %5.0f MiB, peak %5.0f MiB "
                "(%.2f x budget), after the small ones %5.0f MiB\n",
                after.afterFirstMiB, after.peakMiB, after.peakMiB / budgetMiB, after.endMiB);
    std::printf("  all small:        at the first question  %5.0f MiB, peak %5.0f MiB, "
                "after the small ones %5.0f MiB\n",
                smallOnly.afterFirstMiB, smallOnly.peakMiB, smallOnly.endMiB);
    std::printf("  kept of the 200 MP question: %+.1f MiB (%.2f x the all-small run's)\n",
                after.endMiB - smallOnly.endMiB,
                smallOnly.endMiB > 0 ? after.endMiB / smallOnly.endMiB : 0.0);
    return 0;
}
