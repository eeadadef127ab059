#include "pictures/WorkerThreads.h"
#include "ui/CommandLine.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileSystemCall.h"
#include "ui/Look.h"
#include "ui/QtTranslation.h"
#include "ui/StartFolder.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

// Whether Qt's platform plugin named name (xcb, wayland, offscreen, ...) is installed: Qt looks
// in its own plugin folder and in the folders of QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH.
bool HasPlatformPlugin(const QString& name) {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                        QStringLiteral("/platforms")};
    for (const QString& folder :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << folder + QStringLiteral("/platforms");
    folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    // A plugin's file is named after its platform: libqxcb.so, libqwayland-generic.so.
    const QString file = QStringLiteral("libq") + name;
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({file + QStringLiteral("*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

// Qt aborts when the platform asked for in QT_QPA_PLATFORM (a list of names tried in turn) has
// no plugin, for example wayland without Debian's qt6-wayland; say so plainly instead.
bool HasPlatform() {
    const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (asked.isEmpty())
        return true;
    QStringList names;
    for (const QString& entry : asked.split(u';', Qt::SkipEmptyParts)) {
        // Options follow a colon: "xcb:nodrawonscreen".
        names << entry.section(u':', 0, 0);
        if (HasPlatformPlugin(names.back()))
            return true;
    }
    std::fprintf(stderr,
                 "no platform: Qt has no plugin for QT_QPA_PLATFORM=%s (install qt6-wayland for "
                 "Wayland, or unset QT_QPA_PLATFORM)\n",
                 asked.toLocal8Bit().constData());
    return false;
}

// Qt aborts when it finds no display; say so plainly instead. A platform named in
// QT_QPA_PLATFORM other than the windowing ones (offscreen, vnc, ...) needs none.
bool HasDisplay() {
    if (!HasPlatform())
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    std::fputs("no display: kvetlor needs a graphical session (neither DISPLAY nor "
               "WAYLAND_DISPLAY is set)\n",
               stderr);
    return false;
}

// How long the start window waits for question 1's files: a file system that answers takes
// milliseconds, one that is slow or stalled holds it back no longer than this.
constexpr std::chrono::milliseconds FirstPicturesWait{500};

// Question 1's files are read before the start window shows, so that a box about one that cannot
// be loaded comes before it; the event loop runs meanwhile. Their decoding goes on behind the
// start window, which a large photograph would otherwise hold back for most of the wait.
void WaitForFirstPictures(const kvetlor::TForm1& form1) {
    if (!form1.picturesLoading())
        return;
    QEventLoop waiting;
    QObject::connect(&form1, &kvetlor::TForm1::picturesLoaded, &waiting, &QEventLoop::quit);
    QTimer::singleShot(FirstPicturesWait, &waiting, &QEventLoop::quit);
    waiting.exec();
}

// Makes folder the working directory, on a thread of its own: it was looked at a moment ago, but
// may stop answering. The text that says why not, or nothing.
QString EnterFolder(const std::filesystem::path& folder) {
    const std::optional<int> error =
        kvetlor::AskFileSystem<int>([folder] { return ::chdir(folder.c_str()) == 0 ? 0 : errno; });
    if (error == 0)
        return {};
    return QStringLiteral("Do složky „%1“ nelze přejít: %2.")
        .arg(kvetlor::ShownPath(folder),
             error ? QString::fromStdString(std::generic_category().message(*error))
                   : QStringLiteral("neodpovídá"));
}

// The windows, in the working directory the command line settled on.
int RunWindows(char* program, const kvetlor::StartRequest& request) {
    if (!HasDisplay())
        return 1;
    // Without a session bus, libdbus would start one for Qt's accessibility bridge through
    // dbus-launch, and that bus outlives the program. With none there is nobody to talk to.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Qt sees none of the arguments: a folder named "-reverse" or "-style" is a folder.
    int qtArgc = 1;
    char fallback[] = "kvetlor";
    char* qtArgv[] = {program != nullptr ? program : fallback, nullptr};
    QApplication application(qtArgc, qtArgv);
    QTranslator qtTexts;
    kvetlor::InstallQtTranslation(qtTexts);
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.kvetlor.kvetlor"));
    // The program ends only on "Konec" or when one of its windows is closed, never because both
    // happen to be hidden for a moment.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kvetlor::MainIcon());

    kvetlor::MessageBoxDisplay boxes;
    kvetlor::FolderCheck check = request.check;
    if (request.action == kvetlor::StartRequest::Action::ChooseFolder) {
        // The chooser's last folder is the one thing the program keeps between runs.
        check = kvetlor::ChooseStartFolder(kvetlor::PlatformFolderDialog, boxes,
                                           kvetlor::ChooserSettingsFile());
        if (check.folder.empty())
            return 0;
        if (const QString refusal = EnterFolder(check.folder); !refusal.isEmpty()) {
            boxes.report(refusal);
            return 2;
        }
    }
    // A chosen folder's photographs as its check found them, what is wrong told once now; the
    // folder the quiz was started in is taken as the catalogue's sets, unchecked.
    const bool checked = !check.folder.empty();
    if (const QString summary = checked ? check.summary() : QString(); !summary.isEmpty())
        boxes.report(summary);

    // Plant folders have no obr/ to miss. The working directory as it is, by its own name: its
    // path may not be UTF-8, or be too long to be named at all.
    std::optional<kvetlor::MissingFolderFilter> filter;
    if (check.survey.layout != kvetlor::FolderSurvey::Layout::PlantFolders)
        filter.emplace(boxes, ".");
    kvetlor::ErrorDisplay& errors = filter ? static_cast<kvetlor::ErrorDisplay&>(*filter) : boxes;
    // The quiz window first: it is prepared at question 1 while still hidden.
    kvetlor::TForm1 form1(errors, kvetlor::ClockSeed,
                          checked ? check.survey.album : kvetlor::Album::CatalogueSets());
    WaitForFirstPictures(form1);
    kvetlor::TForm2 form2(form1, errors);
    form1.setStartWindow(&form2);
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    kvetlor::KeepLargeAllocationsMapped();
    const kvetlor::StartRequest request =
        kvetlor::ReadCommandLine(kvetlor::ArgumentsOf(argc, argv));
    std::fputs(request.output.toLocal8Bit().constData(), stdout);
    std::fputs(request.error.toLocal8Bit().constData(), stderr);
    if (request.action == kvetlor::StartRequest::Action::Exit)
        return request.exitCode;
    if (!request.folder.empty()) {
        if (const QString refusal = EnterFolder(request.folder); !refusal.isEmpty()) {
            std::fprintf(stderr, "kvetlor: %s\n", refusal.toUtf8().constData());
            return 2;
        }
    }
    return RunWindows(argc > 0 ? argv[0] : nullptr, request);
}
