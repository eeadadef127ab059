#include "ui/StartFolder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <system_error>

namespace kvetlor {

namespace {

const QString LastFolderKey = QStringLiteral("chooser/lastFolder");

// stat() of path: 0 when it exists, else errno.
int statError(const QString& path, struct stat& st) {
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
}

bool isDirectory(const QString& path) {
    struct stat st {};
    return statError(path, st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the folder can be listed by this process as it runs now: 0, else errno.
int listError(const QString& path) {
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (dir == nullptr)
        return errno;
    ::closedir(dir);
    return 0;
}

QString reason(int err) {
    if (err == EACCES || err == EPERM)
        return QStringLiteral("chybí oprávnění ke čtení");
    return QString::fromLocal8Bit(std::generic_category().message(err).c_str());
}

FolderCheck refuse(QString text) {
    return {QString(), std::move(text)};
}

} // namespace

FolderCheck CheckStartFolder(const QString& path) {
    if (path.isEmpty())
        return refuse(QStringLiteral("Nebyla zadána žádná složka."));
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    struct stat st {};
    if (const int err = statError(folder, st); err == ENOENT || err == ENOTDIR)
        return refuse(QStringLiteral("Složka „%1“ neexistuje.").arg(folder));
    else if (err != 0)
        return refuse(QStringLiteral("Složku „%1“ nelze otevřít: %2.").arg(folder, reason(err)));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("„%1“ není složka, ale soubor. Zadejte složku, ve které je "
                                     "složka obr s fotografiemi.")
                          .arg(folder));
    if (const int err = listError(folder))
        return refuse(QStringLiteral("Složku „%1“ nelze číst: %2.").arg(folder, reason(err)));

    const QString pictures = folder + QStringLiteral("/obr");
    if (isDirectory(pictures)) {
        if (const int err = listError(pictures))
            return refuse(QStringLiteral("Složku „%1“ nelze číst: %2.").arg(pictures, reason(err)));
        return {folder, QString()};
    }

    const bool holdsSets = isDirectory(folder + QStringLiteral("/0")) ||
                           isDirectory(folder + QStringLiteral("/2")) ||
                           isDirectory(folder + QStringLiteral("/3"));
    if (holdsSets) {
        // The quiz reads <parent>/obr/..., so the parent serves only when this is its obr/.
        const QString parent = QFileInfo(folder).path();
        const QString parentsPictures =
            QFileInfo(parent + QStringLiteral("/obr")).canonicalFilePath();
        if (!parentsPictures.isEmpty() && parentsPictures == QFileInfo(folder).canonicalFilePath())
            return {parent, QString()};
        return refuse(
            QStringLiteral("Ve složce „%1“ jsou složky s fotografiemi (0, 2, 3), ale kvíz "
                           "je hledá ve složce, která se jmenuje obr. Přejmenujte ji na "
                           "obr, nebo ji přesuňte do nové složky obr.")
                .arg(folder));
    }
    return refuse(QStringLiteral("Ve složce „%1“ není složka obr s fotografiemi (obr/0, obr/2 "
                                 "a obr/3).")
                      .arg(folder));
}

QString PlatformFolderDialog(const QString& startFolder) {
    return QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Vyberte složku s vlastními fotografiemi"), startFolder);
}

QString ChooseStartFolder(const FolderDialog& dialog, ErrorDisplay& errors, QSettings& settings) {
    for (;;) {
        QString start = settings.value(LastFolderKey).toString();
        if (start.isEmpty())
            start = QDir::homePath();
        const QString chosen = dialog(start);
        if (chosen.isEmpty())
            return {};
        settings.setValue(LastFolderKey, chosen);
        const FolderCheck check = CheckStartFolder(chosen);
        if (check.accepted())
            return check.folder;
        errors.report(check.refusal);
    }
}

QString MissingPictureFolderMessage(const QString& folder) {
    return QStringLiteral("Ve složce „%1“ není složka obr s fotografiemi, proto kvíz poběží bez "
                          "nich.\n\nSložku s vlastními fotografiemi vyberete v nabídce aplikací: "
                          "pravým tlačítkem na Kvetlor a „Vlastní fotografie…“. Z terminálu "
                          "spusťte kvetlor SLOŽKA.")
        .arg(folder);
}

MissingFolderFilter::MissingFolderFilter(ErrorDisplay& next, const QString& workingDirectory)
    : next_(next) {
    const QString folder = QDir::cleanPath(QDir(workingDirectory).absolutePath());
    const QString pictures = folder + QStringLiteral("/obr");
    if (isDirectory(pictures))
        return;
    pictureFolder_ = pictures;
    next_.report(MissingPictureFolderMessage(folder));
}

void MissingFolderFilter::present(const QString& title, const QString& text) {
    Q_UNUSED(title);
    const QString missing = QStringLiteral("Cannot open file \"") + pictureFolder_ + u'/';
    if (!pictureFolder_.isEmpty() && text.startsWith(missing) && !isDirectory(pictureFolder_))
        return;
    // text already carries its full stop, to which report adds none; the title is the same.
    next_.report(text);
}

} // namespace kvetlor
