// Where the quiz runs: the command line, the folder chooser, a start without obr/ and photographs
// named as cameras name them. On the offscreen platform; error boxes are recorded.
#include "pictures/tests/StallMount.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "samples/JpegWriter.h"
#include "ui/CommandLine.h"
#include "ui/ErrorDisplay.h"
#include "ui/StartFolder.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/RecordingDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

using namespace kvetlor;
using kvetlor::testing::RecordingDisplay;

namespace {

// Removes name under the folder parent refers to, and all below it, by descriptors alone, so
// that a tree deeper than a path can name goes too (without a child process, which
// ThreadSanitizer cannot follow from a process with threads).
bool RemoveTreeAt(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return ::unlinkat(parent, name, 0) == 0;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            removed = RemoveTreeAt(fd, entry->d_name) && removed;
    }
    ::closedir(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

// Makes folder/relative with its parents.
void MakeFolder(const QString& folder, const QString& relative = QString()) {
    QVERIFY(QDir(folder).mkpath(relative.isEmpty() ? QStringLiteral(".") : relative));
}

// Every photograph the catalogue names under folder/obr, each file called name(item).
void WritePhotographs(const QString& folder, const std::function<QString(int)>& name) {
    RawImage image;
    image.width = 16;
    image.height = 12;
    image.pixels.assign(16 * 12 * 3, 90);
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(image);
    for (int item = 0; item < ItemCount; ++item)
        for (PictureSet set : PictureSets)
            if (HasPicture(set, item)) {
                const QString dir = QStringLiteral("%1/obr/%2").arg(folder).arg(set.folder());
                MakeFolder(dir);
                WriteBytes((dir + u'/' + name(item)).toStdString(), jpeg);
            }
}

std::filesystem::path Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The working directory for one test; the previous one comes back at the end.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const QString& folder)
        : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    QString previous_;
};

// Both windows on errors, played through a whole round by empty answers: every question wrong,
// then NEXT. Returns the score the start window shows.
QString PlayRoundOfWrongAnswers(ErrorDisplay& errors) {
    TForm1 form1(errors);
    TForm2 form2(form1, errors);
    form1.setStartWindow(&form2);
    // Each question's photographs come from the workers a moment after its press.
    const auto arrived = [&] { return QTest::qWaitFor([&] { return !form1.picturesPending(); }); };
    if (!arrived())
        return QStringLiteral("the first photographs did not come");
    form2.Button1Click();
    const int presses = 2 * QuestionsPerRound;
    for (int press = 0; press < presses && form1.isVisible(); ++press) {
        form1.BitBtn1Click();
        if (!arrived())
            return QStringLiteral("the photographs did not come after press %1").arg(press);
    }
    if (form1.isVisible())
        return QStringLiteral("the round did not end after %1 presses").arg(presses);
    return form2.findChild<QLabel*>(QStringLiteral("Label1"))->text();
}

// How long a test lets a stalled folder keep the start waiting.
constexpr std::chrono::milliseconds Patience = 1000ms;

// Whether the event loop ran while a call waited: a timer set before the call has fired when it
// returns. A call that waits by blocking the thread fails this even when it gives up in time.
class LoopWatch {
public:
    LoopWatch() {
        QTimer::singleShot(100ms, [ran = ran_] { *ran = true; });
    }
    bool ran() const { return *ran_; }

private:
    std::shared_ptr<bool> ran_ = std::make_shared<bool>(false);
};

// The settings file of the chooser, as a test writes it.
void WriteSettings(const QString& file, const QString& lastFolder) {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("chooser/lastFolder"), lastFolder);
}

QString ReadSettings(const QString& file) {
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("chooser/lastFolder")).toString();
}

const QString AllWrong = QStringLiteral("Začátečník: Skore: %1 / %1").arg(QuestionsPerRound);

} // namespace

class StartTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;

    // The good folder behind the tests' stalling file system, with the call stall names stalled.
    std::unique_ptr<testing::StallMount> stalledGoodFolder(const std::string& stall) {
        return std::make_unique<testing::StallMount>(Bytes(root_.filePath(QStringLiteral("good"))),
                                                     std::vector<std::string>{stall});
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Reachable by others too, so the unreadable folder is refused for its own mode.
        QVERIFY(::chmod(QFile::encodeName(root_.path()).constData(), 0755) == 0);
        for (const char* folder :
             {"good/obr/0", "good/obr/2", "good/obr/3", "empty", "named/0", "elsewhere"})
            MakeFolder(root_.path(), QString::fromLatin1(folder));
        QFile file(root_.filePath(QStringLiteral("file.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // argv -> exit code (-1: the quiz runs), standard error ("%1" is the scratch folder) and the
    // folder the quiz runs in. Folders are given relative to the scratch folder.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("ranIn");
        const QString hint = QStringLiteral("Nápověda: kvetlor --help\n");
        QTest::addRow("none") << QStringList{} << -1 << QString() << QStringLiteral("elsewhere");
        QTest::addRow("folder with obr") << QStringList{"../good"} << -1 << QString() << "good";
        QTest::addRow("obr folder itself")
            << QStringList{"../good/obr/"} << -1 << QString() << "good";
        QTest::addRow("missing folder")
            << QStringList{"../missing"} << 2
            << QStringLiteral("kvetlor: Složka „%1/missing“ neexistuje.\n") << QString();
        QTest::addRow("file")
            << QStringList{"../file.jpg"} << 2
            << QStringLiteral("kvetlor: „%1/file.jpg“ není složka, ale soubor. Zadejte složku, ve "
                              "které je složka obr s fotografiemi.\n")
            << QString();
        QTest::addRow("empty folder")
            << QStringList{"../empty"} << 2
            << QStringLiteral("kvetlor: Ve složce „%1/empty“ není složka obr s fotografiemi "
                              "(obr/0, obr/2 a obr/3) ani složky pojmenované podle rostlin, "
                              "například „Jetel luční“.\n")
            << QString();
        QTest::addRow("picture sets not in obr")
            << QStringList{"../named"} << 2
            << QStringLiteral("kvetlor: Ve složce „%1/named“ jsou složky s fotografiemi (0, 2, 3), "
                              "ale kvíz je hledá ve složce, která se jmenuje obr. Přejmenujte ji "
                              "na obr, nebo ji přesuňte do nové složky obr.\n")
            << QString();
        QTest::addRow("two folders")
            << QStringList{"../good", "../good"} << 2
            << "kvetlor: zadejte nejvýš jednu složku.\n" + hint << QString();
        QTest::addRow("chooser and folder")
            << QStringList{"--choose-folder", "../good"} << 2
            << "kvetlor: buď --choose-folder, nebo SLOŽKA, ne obojí.\n" + hint << QString();
        QTest::addRow("help") << QStringList{"--help"} << 0 << QString() << QString();
        QTest::addRow("version") << QStringList{"--version"} << 0 << QString() << QString();
        QTest::addRow("unknown option") << QStringList{"--bogus"} << 2
                                        << "kvetlor: Neznámá volba „bogus“.\n" + hint << QString();
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(QString, ranIn);
        const WorkingDirectory here(root_.filePath(QStringLiteral("elsewhere")));
        const StartRequest request =
            ReadCommandLine(QStringList{QStringLiteral("/usr/bin/kvetlor")} + arguments);
        QCOMPARE(request.error,
                 error.contains(QStringLiteral("%1")) ? error.arg(root_.path()) : error);
        if (exitCode < 0) {
            QCOMPARE(request.action, StartRequest::Action::Quiz);
            const QString folder =
                request.folder.empty() ? QDir::currentPath() : ShownPath(request.folder);
            QCOMPARE(folder, root_.filePath(ranIn));
            QVERIFY(request.output.isEmpty());
            return;
        }
        QCOMPARE(request.action, StartRequest::Action::Exit);
        QCOMPARE(request.exitCode, exitCode);
        if (arguments == QStringList{QStringLiteral("--version")})
            QCOMPARE(request.output, QStringLiteral("kvetlor " KVETLOR_VERSION "\n"));
        else if (arguments == QStringList{QStringLiteral("--help")})
            QVERIFY(
                request.output.startsWith(QStringLiteral("Použití: kvetlor [volby] [SLOŽKA]")) &&
                request.output.contains(QStringLiteral("\nVolby:\n")) &&
                request.output.contains(QStringLiteral("\nArgumenty:\n")) &&
                request.output.contains(QStringLiteral("--choose-folder")) &&
                !request.output.contains(QStringLiteral("Usage")));
        else
            QVERIFY(request.output.isEmpty());
    }

    // The chooser's last folder is the one thing kept between runs: Qt's own dialog writes none
    // of its state to the user's QtProject.conf.
    void folderDialogKeepsNothing() {
        const QString qtSettings =
            QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        const auto contents = [&qtSettings] {
            QFile file(qtSettings);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
        };
        const QByteArray before = contents();
        QTimer::singleShot(300, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        QVERIFY(PlatformFolderDialog(root_.path()).isEmpty());
        QCOMPARE(contents(), before);
    }

    void chooseFolderOption() {
        const StartRequest request =
            ReadCommandLine({QStringLiteral("kvetlor"), QStringLiteral("--choose-folder")});
        QCOMPARE(request.action, StartRequest::Action::ChooseFolder);
        QVERIFY(request.error.isEmpty());
    }

    // A folder this process may not list. Root may list anything, so it drops to nobody meanwhile.
    void unreadableFolder() {
        const QString locked = root_.filePath(QStringLiteral("locked"));
        MakeFolder(locked, QStringLiteral("obr/0"));
        QVERIFY(QFile::setPermissions(locked, {}));
        const bool root = ::geteuid() == 0;
        if (root && ::seteuid(65534) != 0)
            QSKIP("running as root, and cannot drop to the user nobody");
        const StartRequest request = ReadCommandLine({QStringLiteral("kvetlor"), locked});
        if (root)
            QVERIFY(::seteuid(0) == 0);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(request.action, StartRequest::Action::Exit);
        QCOMPARE(request.exitCode, 2);
        QCOMPARE(request.error,
                 QStringLiteral("kvetlor: Složku „%1“ nelze číst: chybí oprávnění ke čtení.\n")
                     .arg(locked));
    }

    // A refused folder shows why and brings the chooser back, where it was last closed; a good
    // one is taken; the next run opens there again, and cancelling chooses nothing.
    void chooserUntilAGoodFolder() {
        const QString ini = root_.filePath(QStringLiteral("chooser.ini"));
        QStringList answers{root_.filePath(QStringLiteral("empty")),
                            root_.filePath(QStringLiteral("good/obr"))};
        QStringList openedAt;
        const FolderDialog stub = [&](const QString& start) {
            openedAt << start;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        RecordingDisplay errors;
        QCOMPARE(ChooseStartFolder(stub, errors, ini).folder,
                 Bytes(root_.filePath(QStringLiteral("good"))));
        QCOMPARE(openedAt,
                 (QStringList{QDir::homePath(), root_.filePath(QStringLiteral("empty"))}));
        QCOMPARE(errors.texts(),
                 QStringList{ErrorBoxText(
                     CheckStartFolder(Bytes(root_.filePath(QStringLiteral("empty")))).refusal)});
        QVERIFY(errors.texts().first().contains(root_.filePath(QStringLiteral("empty"))));

        QCOMPARE(ChooseStartFolder(stub, errors, ini).folder, std::filesystem::path());
        QCOMPARE(openedAt.last(), root_.filePath(QStringLiteral("good/obr")));
        QCOMPARE(errors.texts().size(), 1);
    }

    // A folder on a share whose listing or status never comes: the command line refuses it as
    // not answering, in time, instead of hanging before any window.
    void stalledFolderOnTheCommandLine_data() {
        QTest::addColumn<QString>("stall");
        QTest::addRow("its listing") << QStringLiteral("--stall=opendir:.");
        QTest::addRow("its obr's status") << QStringLiteral("--stall=getattr:obr");
    }
    void stalledFolderOnTheCommandLine() {
        QFETCH(QString, stall);
        const auto mount = stalledGoodFolder(stall.toStdString());
        if (!mount->mounted())
            QSKIP(mount->whyNot().c_str());
        const LoopWatch loop;
        QElapsedTimer clock;
        clock.start();
        const StartRequest request = ReadCommandLine(
            {QStringLiteral("kvetlor"), QString::fromStdString(mount->root().string())}, Patience);
        QVERIFY(clock.elapsed() < Patience.count() + 1500);
        QVERIFY(loop.ran());
        QCOMPARE(request.action, StartRequest::Action::Exit);
        QCOMPARE(request.exitCode, 2);
        QCOMPARE(request.error,
                 QStringLiteral("kvetlor: Složka „%1“ neodpovídá. Kvíz proto končí; spusťte jej "
                                "znovu, až bude složka dostupná, nebo s jinou složkou.\n")
                     .arg(QString::fromStdString(mount->root().string())));
    }

    // Started where obr/ does not answer: one box says so and that the quiz runs without
    // photographs; the boxes of its photographs are kept back, others pass; the event loop runs
    // meanwhile.
    void startWhereObrDoesNotAnswer() {
        const auto mount = stalledGoodFolder("--stall=getattr:obr");
        if (!mount->mounted())
            QSKIP(mount->whyNot().c_str());
        const QString folder = QString::fromStdString(mount->root().string());
        const WorkingDirectory here(folder);
        RecordingDisplay boxes;
        const LoopWatch loop;
        MissingFolderFilter errors(boxes, ".", Patience);
        QVERIFY(loop.ran());
        const QStringList start{
            ErrorBoxText(NotAnsweringPictureFolderMessage(folder + QStringLiteral("/obr")))};
        QCOMPARE(boxes.texts(), start);
        QVERIFY(boxes.texts().first().contains(QStringLiteral("kvíz poběží bez fotografií")));
        errors.report(QStringLiteral("Soubor \"%1/obr/0/0.jpg\" neodpovídá").arg(folder));
        errors.report(
            QStringLiteral("Cannot open file \"%1/obr/2/0.jpg\". Transport endpoint").arg(folder));
        errors.report(QStringLiteral("JPEG error #42"));
        QCOMPARE(boxes.texts(), start + QStringList{QStringLiteral("JPEG error #42.")});
    }

    // The chooser never opens at a folder that does not answer (the platform dialog would look
    // at it on the window thread): the remembered one is told and the home folder taken; a
    // chosen one that does not answer is told, not remembered, and the chooser opens again.
    void chooserPastFoldersThatDoNotAnswer() {
        const auto mount = stalledGoodFolder("--stall=getattr:obr");
        if (!mount->mounted())
            QSKIP(mount->whyNot().c_str());
        const QString stalled = QString::fromStdString(mount->root().string());
        const QString ini = root_.filePath(QStringLiteral("stalled.ini"));
        WriteSettings(ini, stalled + QStringLiteral("/obr"));
        QStringList answers{stalled, root_.filePath(QStringLiteral("good"))};
        QStringList openedAt;
        const FolderDialog dialog = [&](const QString& start) {
            // What QFileDialog asks first of its folder, on this thread.
            const bool isDir = QFileInfo(start).isDir();
            openedAt << start + (isDir ? QString() : QStringLiteral(" (no folder)"));
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        RecordingDisplay errors;
        const LoopWatch loop;
        QCOMPARE(ChooseStartFolder(dialog, errors, ini, Patience).folder,
                 Bytes(root_.filePath(QStringLiteral("good"))));
        QVERIFY(loop.ran());
        QCOMPARE(openedAt, (QStringList{QDir::homePath(), QDir::homePath()}));
        QCOMPARE(errors.texts(),
                 (QStringList{QStringLiteral("Složka „%1/obr“, ve které se výběr složky naposledy "
                                             "zavřel, neodpovídá. Výběr se proto otevře v "
                                             "domovské složce.")
                                  .arg(stalled),
                              QStringLiteral("Složka „%1“ neodpovídá. Výběr složky se proto "
                                             "otevře znovu, v domovské složce.")
                                  .arg(stalled)}));
        QCOMPARE(ReadSettings(ini), root_.filePath(QStringLiteral("good")));
    }

    // The settings file is read only when it is a regular file of at most 64 KiB: a FIFO in its
    // place would hang the start, a huge one hold it up for long. Either is taken as no memory,
    // and replaced when a folder is chosen.
    void settingsFileReadOnlyWhenSound_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<qint64>("size"); // of a regular file
        QTest::addColumn<bool>("read");
        QTest::addRow("FIFO") << true << qint64{0} << false;
        QTest::addRow("64 KiB") << false << qint64{64 * 1024} << true;
        QTest::addRow("one byte over 64 KiB") << false << qint64{64 * 1024 + 1} << false;
    }
    void settingsFileReadOnlyWhenSound() {
        QFETCH(bool, fifo);
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("kvetlor.conf"));
        const QString remembered = root_.filePath(QStringLiteral("elsewhere"));
        if (fifo) {
            QVERIFY(::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0);
        } else {
            WriteSettings(ini, remembered);
            QFile file(ini);
            QVERIFY(file.open(QIODevice::Append));
            // One comment line brings it to size.
            const qint64 padding = size - file.size();
            QVERIFY(padding >= 3);
            file.write("; " + QByteArray(padding - 3, 'x') + '\n');
            file.close();
            QCOMPARE(QFileInfo(ini).size(), size);
        }
        QStringList openedAt;
        const FolderDialog dialog = [&](const QString& start) {
            openedAt << start;
            return root_.filePath(QStringLiteral("good"));
        };
        RecordingDisplay errors;
        QCOMPARE(ChooseStartFolder(dialog, errors, ini, Patience).folder,
                 Bytes(root_.filePath(QStringLiteral("good"))));
        QVERIFY2(openedAt == QStringList{read ? remembered : QDir::homePath()},
                 qPrintable(QStringLiteral("settings file (%1) %2 read, the limit being 64 KiB; "
                                           "the chooser opened at %3")
                                .arg(QString::fromLatin1(QTest::currentDataTag()),
                                     read ? QStringLiteral("not") : QStringLiteral("was"),
                                     openedAt.join(QStringLiteral(", ")))));
        QCOMPARE(errors.texts(), QStringList{});
        QCOMPARE(QFileInfo(ini).isFile(), true);
        QVERIFY(QFileInfo(ini).size() < 1024);
        QCOMPARE(ReadSettings(ini), root_.filePath(QStringLiteral("good")));
    }

    // A folder named on an older system, its name not UTF-8 (Windows-1250 "fotky_část"): taken
    // from the command line as the bytes it is, named in messages as the desktop would show it,
    // and no false box when the quiz is started inside it.
    void folderNameNotInUtf8() {
        const std::string name = "fotky_\xe8\xe1st";
        const std::filesystem::path folder = Bytes(root_.path()) / name;
        for (const char* set : {"obr/0", "obr/2", "obr/3"})
            std::filesystem::create_directories(folder / set);
        std::filesystem::create_directories(Bytes(root_.path()) / (name + "_empty"));
        std::string program = "kvetlor";
        std::string argument = folder.string();
        char* argv[] = {program.data(), argument.data()};
        const StartRequest request = ReadCommandLine(ArgumentsOf(2, argv));
        QCOMPARE(request.error, QString());
        QCOMPARE(request.action, StartRequest::Action::Quiz);
        QCOMPARE(request.folder, folder);

        std::string empty = folder.string() + "_empty";
        char* refused[] = {program.data(), empty.data()};
        QCOMPARE(ReadCommandLine(ArgumentsOf(2, refused)).error,
                 QStringLiteral("kvetlor: Ve složce „%1/fotky_část_empty“ není složka obr s "
                                "fotografiemi (obr/0, obr/2 a obr/3) ani "
                                "složky pojmenované podle rostlin, například „Jetel luční“.\n")
                     .arg(root_.path()));

        QVERIFY(::chdir(folder.c_str()) == 0);
        RecordingDisplay boxes;
        { const MissingFolderFilter errors(boxes, "."); }
        QVERIFY(QDir::setCurrent(root_.path()));
        // Qt cannot remove what it cannot name.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(folder.string() + "_empty");
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // Started in a folder whose path is longer than the system can name (4096 bytes): obr/ is
    // found where it is, without a false box.
    void workingDirectoryPathTooLong() {
        const QString deep = root_.filePath(QStringLiteral("deep"));
        MakeFolder(deep);
        QVERIFY(QDir::setCurrent(deep));
        const std::string step(200, 'd');
        for (int i = 0; i < 25; ++i)
            QVERIFY(::mkdir(step.c_str(), 0755) == 0 && ::chdir(step.c_str()) == 0);
        for (const char* set : {"obr", "obr/0", "obr/2", "obr/3"})
            QVERIFY(::mkdir(set, 0755) == 0);
        RecordingDisplay boxes;
        { const MissingFolderFilter errors(boxes, "."); }
        QVERIFY(QDir::setCurrent(root_.path()));
        // By descriptors: the tree is deeper than a path can name, which QDir needs.
        QVERIFY(RemoveTreeAt(AT_FDCWD, QFile::encodeName(deep).constData()));
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // No obr/ where the quiz starts: one box saying so, no box per photograph, a whole round.
    void startWithoutPictureFolder() {
        const QString folder = root_.filePath(QStringLiteral("empty"));
        const WorkingDirectory here(folder);
        RecordingDisplay boxes;
        MissingFolderFilter errors(boxes, ".");
        QCOMPARE(PlayRoundOfWrongAnswers(errors), AllWrong);
        QCOMPARE(boxes.texts(), QStringList{ErrorBoxText(MissingPictureFolderMessage(folder))});
    }

    // With obr/ there, a missing photograph is still reported each time it is loaded.
    void missingPhotographPassesTheFilter() {
        const WorkingDirectory here(root_.filePath(QStringLiteral("good")));
        RecordingDisplay boxes;
        MissingFolderFilter errors(boxes, ".");
        TForm1 form1(errors);
        QVERIFY(QTest::qWaitFor([&] { return !form1.picturesPending(); }));
        QCOMPARE(boxes.texts().size(), 2);
        for (const QString& text : boxes.texts())
            QVERIFY2(text.startsWith(
                         QStringLiteral("Cannot open file \"%1/obr/").arg(QDir::currentPath())),
                     qPrintable(text));
    }

    // Photographs named N.JPG, as a camera writes them, play a whole round without a box.
    void cameraNamesPlayARound() {
        QTemporaryDir camera;
        WritePhotographs(camera.path(),
                         [](int item) { return QStringLiteral("%1.JPG").arg(item); });
        const WorkingDirectory here(camera.path());
        RecordingDisplay boxes;
        QCOMPARE(PlayRoundOfWrongAnswers(boxes), AllWrong);
        QCOMPARE(boxes.texts(), QStringList{});
    }
};

QTEST_MAIN(StartTest)
#include "StartTest.moc"
