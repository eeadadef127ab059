#include "ui/StartFolder.h"

#include "pictures/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kvetlor {

namespace {

const QString LastFolderKey = QStringLiteral("chooser/lastFolder");

// stat() of path: 0 when it exists, else errno.
int statError(const std::filesystem::path& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

bool isDirectory(const std::filesystem::path& path) {
    struct stat st {};
    return statError(path, st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the folder can be listed by this process as it runs now: 0, else errno.
int listError(const std::filesystem::path& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return errno;
    ::closedir(dir);
    return 0;
}

// The same file or folder, by device and inode; false when either cannot be looked at.
bool sameEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {};
    struct stat sb {};
    return statError(a, sa) == 0 && statError(b, sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

QString reason(int err) {
    if (err == EACCES || err == EPERM)
        return QStringLiteral("chybí oprávnění ke čtení");
    return QString::fromLocal8Bit(std::generic_category().message(err).c_str());
}

FolderCheck refuse(QString text) {
    FolderCheck check;
    check.refusal = std::move(text);
    return check;
}

FolderCheck accept(std::filesystem::path folder) {
    FolderCheck check;
    check.folder = std::move(folder);
    return check;
}

// path made absolute against the working directory, "." and ".." taken out lexically and
// without a trailing '/'; as it is when the working directory cannot be named.
std::filesystem::path absoluteFolder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        absolute = path;
    absolute = absolute.lexically_normal();
    if (absolute.has_relative_path() && absolute.filename().empty())
        absolute = absolute.parent_path();
    return absolute;
}

// The first look at a folder: refused, or a folder of photographs if the look through it finds
// obr/ or a plant folder; else it is refused for neither, as ifNeither says.
struct FirstLook {
    FolderCheck check;
    QString ifNeither;
};

FirstLook refusedAtOnce(QString text) {
    return {refuse(std::move(text)), {}};
}

// The first look itself; every call in it may wait on the file system.
FirstLook checkFolder(const std::filesystem::path& path) {
    const std::filesystem::path folder = absoluteFolder(path);
    const QString shown = ShownPath(folder);
    struct stat st {};
    if (const int err = statError(folder, st); err == ENOENT || err == ENOTDIR)
        return refusedAtOnce(QStringLiteral("Složka „%1“ neexistuje.").arg(shown));
    else if (err != 0)
        return refusedAtOnce(
            QStringLiteral("Složku „%1“ nelze otevřít: %2.").arg(shown, reason(err)));
    if (!S_ISDIR(st.st_mode))
        return refusedAtOnce(
            QStringLiteral("„%1“ není složka, ale soubor. Zadejte složku, ve které je "
                           "složka obr s fotografiemi.")
                .arg(shown));
    if (const int err = listError(folder))
        return refusedAtOnce(QStringLiteral("Složku „%1“ nelze číst: %2.").arg(shown, reason(err)));

    const QString neither = QStringLiteral("Ve složce „%1“ není složka obr s fotografiemi (obr/0, "
                                           "obr/2 a obr/3) ani složky pojmenované podle rostlin, "
                                           "například „Jetel luční“.")
                                .arg(shown);
    const std::filesystem::path pictures = folder / "obr";
    if (isDirectory(pictures)) {
        if (const int err = listError(pictures))
            return refusedAtOnce(QStringLiteral("Složku „%1“ nelze číst: %2.")
                                     .arg(ShownPath(pictures), reason(err)));
        return {accept(folder), neither};
    }

    const bool holdsSets =
        isDirectory(folder / "0") || isDirectory(folder / "2") || isDirectory(folder / "3");
    if (holdsSets) {
        // The quiz reads <parent>/obr/..., so the parent serves only when this is its obr/.
        const std::filesystem::path parent = folder.parent_path();
        if (sameEntry(parent / "obr", folder))
            return {accept(parent), neither};
        // Unless it holds plant folders too, which the look through it tells.
        return {accept(folder),
                QStringLiteral("Ve složce „%1“ jsou složky s fotografiemi (0, 2, 3), ale kvíz "
                               "je hledá ve složce, která se jmenuje obr. Přejmenujte ji na "
                               "obr, nebo ji přesuňte do nové složky obr.")
                    .arg(shown)};
    }
    // Plant folders, if the look through it finds any.
    return {accept(folder), neither};
}

// The look through a folder's photographs: obr/ or plant folders, and at least one photograph.
FolderCheck surveyFolder(const FirstLook& look) {
    FolderCheck check = look.check;
    check.survey = SurveyFolder(check.folder);
    if (check.survey.layout == FolderSurvey::Layout::Neither)
        return refuse(look.ifNeither);
    const bool none = check.survey.album.leftOut().size() == static_cast<std::size_t>(ItemCount);
    // obr/ without a single photograph plays as it always has, each missing one told at its
    // question: a round with nothing to ask is no round.
    if (none && check.survey.layout == FolderSurvey::Layout::Sets) {
        check.survey.album = Album::CatalogueSets();
        check.survey.missingPlants.clear();
        return check;
    }
    if (none)
        return refuse(QStringLiteral("Ve složce „%1“ není jediná fotografie, kterou by kvíz mohl "
                                     "ukázat.\n\n%2")
                          .arg(ShownPath(check.folder),
                               QString::fromStdString(
                                   SurveySummary(check.survey, DisplayName(check.folder)))));
    return check;
}

// Whether file may be given to QSettings: a regular file, small enough. Opened without
// blocking, so that a FIFO in its place is seen without waiting for a writer.
bool soundSettingsFile(const QString& file) {
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool sound =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxSettingsBytes;
    ::close(fd);
    return sound;
}

QString readLastFolder(const QString& file) {
    if (!soundSettingsFile(file))
        return {};
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(LastFolderKey).toString();
}

bool writeLastFolder(const QString& file, const QString& folder) {
    // What cannot be read is no memory of ours: a fresh file takes its place.
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && !soundSettingsFile(file))
        ::unlink(QFile::encodeName(file).constData());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(LastFolderKey, folder);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString notAnswering(const QString& shown) {
    return QStringLiteral("Složka „%1“ neodpovídá.").arg(shown);
}

} // namespace

QString ShownPath(const std::filesystem::path& path) {
    return QString::fromStdString(DisplayName(path));
}

QString FolderCheck::summary() const {
    return QString::fromStdString(SurveySummary(survey, DisplayName(folder)));
}

FolderCheck CheckStartFolder(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    if (path.empty())
        return refuse(QStringLiteral("Nebyla zadána žádná složka."));
    const std::optional<FirstLook> look =
        AskFileSystem<FirstLook>([path] { return checkFolder(path); }, limit);
    if (look && !look->check.accepted())
        return look->check;
    if (look)
        if (auto check = AskFileSystem<FolderCheck>([look] { return surveyFolder(*look); },
                                                    std::max(limit, SurveyLimit)))
            return *check;
    FolderCheck silent = refuse(notAnswering(ShownPath(absoluteFolder(path))));
    silent.answered = false;
    return silent;
}

QString PlatformFolderDialog(const QString& startFolder) {
    // Qt's own dialog keeps its state in the user's QtProject.conf when it closes; the chooser's
    // last folder is all the program may keep, so that state goes to a folder that goes with it.
    const QTemporaryDir scratch;
    if (scratch.isValid())
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, scratch.path());
    return QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Vyberte složku s vlastními fotografiemi"), startFolder);
}

QString ChooserSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kvetlor/kvetlor.conf");
}

FolderCheck ChooseStartFolder(const FolderDialog& dialog, ErrorDisplay& errors,
                              const QString& settingsFile, std::chrono::milliseconds limit) {
    QString start =
        AskFileSystem<QString>([settingsFile] { return readLastFolder(settingsFile); }, limit)
            .value_or(QString());
    if (!start.isEmpty()) {
        // The dialog looks at its folder on this thread: one that does not answer would keep it
        // from ever opening.
        const QString last = start;
        const auto there = AskFileSystem<bool>(
            [last] {
                struct stat st {};
                ::stat(QFile::encodeName(last).constData(), &st);
                return true;
            },
            limit);
        if (!there) {
            errors.report(QStringLiteral("Složka „%1“, ve které se výběr složky naposledy "
                                         "zavřel, neodpovídá. Výběr se proto otevře v domovské "
                                         "složce.")
                              .arg(last));
            start.clear();
        }
    }
    for (;;) {
        if (start.isEmpty())
            start = QDir::homePath();
        const QString chosen = dialog(start);
        if (chosen.isEmpty())
            return {};
        FolderCheck check = CheckStartFolder(QFile::encodeName(chosen).toStdString(), limit);
        if (!check.answered) {
            errors.report(
                check.refusal +
                QStringLiteral(" Výběr složky se proto otevře znovu, v domovské složce."));
            start.clear();
            continue;
        }
        AskFileSystem<bool>(
            [settingsFile, chosen] { return writeLastFolder(settingsFile, chosen); }, limit);
        if (check.accepted())
            return check;
        errors.report(check.refusal);
        start = chosen;
    }
}

QString MissingPictureFolderMessage(const QString& folder) {
    return QStringLiteral("Ve složce „%1“ není složka obr s fotografiemi, proto kvíz poběží bez "
                          "nich.\n\nSložku s vlastními fotografiemi vyberete v nabídce aplikací: "
                          "pravým tlačítkem na Kvetlor a „Vlastní fotografie…“. Z terminálu "
                          "spusťte kvetlor SLOŽKA.")
        .arg(folder);
}

QString NotAnsweringPictureFolderMessage(const QString& pictureFolder) {
    return QStringLiteral("Složka „%1“ neodpovídá, proto kvíz poběží bez fotografií.\n\nSložku "
                          "s vlastními fotografiemi vyberete v nabídce aplikací: pravým "
                          "tlačítkem na Kvetlor a „Vlastní fotografie…“. Z terminálu spusťte "
                          "kvetlor SLOŽKA.")
        .arg(pictureFolder);
}

MissingFolderFilter::MissingFolderFilter(ErrorDisplay& next,
                                         const std::filesystem::path& workingDirectory,
                                         std::chrono::milliseconds limit)
    : next_(next)
    , pictures_(workingDirectory / "obr")
    , limit_(limit) {
    const std::optional<bool> there = pictureFolderThere();
    if (there == true)
        return;
    // Named as the photographs' messages name their files: absolute when the working directory
    // can be named, relative when its path is too long for that.
    const std::filesystem::path shown = absoluteFolder(pictures_);
    for (const char* start : {"Cannot open file \"", "Soubor \""})
        keptBack_ << QString::fromLatin1(start) + ShownPath(shown) + u'/';
    if (there == false)
        next_.report(MissingPictureFolderMessage(ShownPath(absoluteFolder(workingDirectory))));
    else
        next_.report(NotAnsweringPictureFolderMessage(ShownPath(shown)));
}

std::optional<bool> MissingFolderFilter::pictureFolderThere() {
    if (looking_->load())
        return std::nullopt;
    looking_->store(true);
    return AskFileSystem<bool>(
        [pictures = pictures_, looking = looking_] {
            const bool there = isDirectory(pictures);
            looking->store(false);
            return there;
        },
        limit_);
}

void MissingFolderFilter::present(const QString& title, const QString& text) {
    Q_UNUSED(title);
    const bool kept = std::any_of(keptBack_.begin(), keptBack_.end(),
                                  [&](const QString& start) { return text.startsWith(start); });
    if (kept && pictureFolderThere() != true)
        return;
    // text already carries its full stop, to which report adds none; the title is the same.
    next_.report(text);
}

} // namespace kvetlor
