/*
 * Looks through a folder of photographs and puts what it finds into words for a teacher.
 * SurveyFolder() hands the work to a Surveyor, whose run() picks the layout: a directory obr goes
 * to readSets(), anything else to plantFolders() and then readPlantFolder() for each folder
 * matched. Both ways lead through headerProblem(), which decides whether a file can be used. The
 * findings gather in one FolderSurvey, and the missing plants are taken from its album at the end,
 * once the album is filled. SurveySummary() works from the finished survey alone and asks the file
 * system nothing.
 */
#include "pictures/PhotoFolder.h"

#include "pictures/JpegCodec.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kvetlor {

// Case twins, unaccented or unmatched folder names and ignored plant folders do not count here, so
// a complete survey can still have a summary that is not empty.
bool FolderSurvey::complete() const {
    return missingPlants.empty() && missingFiles.empty() && badFiles.empty();
}

namespace {

namespace fs = std::filesystem;

// Enough for the markers before the first scan of nearly every photograph, Exif thumbnail
// included; a longer header is read on in growing pieces, up to the cap, beyond which no camera
// goes.
constexpr std::size_t FirstHeaderRead = std::size_t{64} << 10;
constexpr std::size_t MaxHeaderRead = std::size_t{16} << 20;

// The system's reason for err, in Czech for the reasons a teacher meets.
std::string reasonText(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return "chybí oprávnění ke čtení";
    case ENOENT:
        return "soubor neexistuje";
    case EIO:
        return "chyba při čtení z disku";
    case ENAMETOOLONG:
        return "příliš dlouhá cesta";
    // Any other reason is given in the system's own words, which need not be Czech.
    default:
        return std::generic_category().message(err);
    }
}

// The test for an empty name comes first because front() of an empty string is undefined.
bool hidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// Changes A to Z only, whatever the locale. The bytes of accented letters in UTF-8 are all above
// 0x7f, so they pass through unchanged.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The names in folder but "." and "..", in byte order; errno when it cannot be listed.
int listNames(const fs::path& folder, std::vector<std::string>& names) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return errno;
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared before each call, since the work between two calls may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    // Names read before an error are kept, so a caller can get names and a nonzero result
    // together.
    const int err = errno;
    std::sort(names.begin(), names.end());
    return err;
}

// path with every link and "." or ".." resolved; errno when it cannot be. realpath() gives up
// on a loop of links with ELOOP instead of following it for ever.
int resolve(const fs::path& path, std::string& resolved) {
    // Given a null buffer, realpath() allocates the result with malloc(), so it is released with
    // free(). On failure resolved keeps its old value.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (!real)
        return errno;
    resolved = real.get();
    return 0;
}

// Both paths must be resolved already. The character after the prefix must be a slash: with root
// /a/foto, /a/foto/x.jpg is inside but /a/foto2/x.jpg is not. The root / ends in its own slash, so
// that test would fail for it and it is answered first. The root itself does not count as inside,
// except for /.
bool inside(const std::string& resolved, const std::string& root) {
    if (root == "/")
        return true;
    return resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 &&
           resolved[root.size()] == '/';
}

// Why the file at path is no photograph the quiz can show; nothing when its header reads. Only
// a regular file is read, and only its header: a piece at first, more only while the header is
// not complete.
std::optional<std::string> headerProblem(const fs::path& path) {
    // Non-blocking, so that a FIFO put in its place after its stat() does not hold the survey.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "nelze otevřít: " + reasonText(errno);
    // Closes the descriptor on every way out, exceptions included. It points at fd, which is
    // declared before it and so outlives it.
    const std::unique_ptr<const int, void (*)(const int*)> closed(
        &fd, [](const int* f) { ::close(*f); });
    struct stat st {};
    // Asks about the open descriptor, not the path, so the checks below hold for the very file
    // that is read, even if the name has come to mean another one since the caller looked.
    if (::fstat(fd, &st) != 0)
        return "nelze otevřít: " + reasonText(errno);
    if (!S_ISREG(st.st_mode))
        return "není obyčejný soubor";
    if (st.st_size == 0)
        return "prázdný soubor";
    if (static_cast<std::uintmax_t>(st.st_size) > MaxPictureFileBytes)
        return "soubor je příliš velký";

    // From here on size is the most that will be read, not the file's length: a header still
    // incomplete after MaxHeaderRead bytes is reported as damaged.
    const std::size_t size = std::min(static_cast<std::size_t>(st.st_size), MaxHeaderRead);
    std::vector<std::uint8_t> bytes;
    std::size_t wanted = std::min(size, FirstHeaderRead);
    // Each pass lengthens the piece held and parses it again from its start. Bytes already read
    // are kept, and reading goes on at offset got.
    for (;;) {
        std::size_t got = bytes.size();
        bytes.resize(wanted);
        while (got < wanted) {
            const ssize_t n =
                ::pread(fd, bytes.data() + got, wanted - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return "nelze přečíst: " + reasonText(errno);
            // The file ended before the length fstat() gave, for instance because it was cut short
            // meanwhile.
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        const bool shortened = got < wanted;
        // Drops the zeros resize() added beyond what was read, so they are not parsed as part of
        // the file.
        bytes.resize(got);
        if (bytes.empty())
            return "prázdný soubor";
        // A JPEG starts with the bytes ff d8. A file of the single byte ff passes here and is left
        // to ReadJpegHeader().
        if (bytes[0] != 0xff || (bytes.size() > 1 && bytes[1] != 0xd8))
            return "není to soubor JPEG";
        try {
            // The result is not needed: returning without an exception is the answer.
            ReadJpegHeader(bytes.data(), bytes.size());
            return std::nullopt;
        } catch (const PictureError& e) {
            // An error may only mean that the piece ends inside the header, so it counts only when
            // there is nothing more to read. After a shortened read there is nothing more,
            // whatever size says.
            if (!shortened && bytes.size() < size) {
                // A header of 300 KiB is tried at 64 KiB and 256 KiB and reads at 1 MiB. Up to the
                // cap of 16 MiB that makes five passes at most.
                wanted = std::min(size, bytes.size() * 4);
                continue;
            }
            // Recognised by the text of the message alone, so this must stay in step with the way
            // ReadJpegHeader() words a libjpeg error.
            if (e.what() == "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG))
                return "obrázek je příliš velký";
            return "poškozená hlavička JPEG";
        }
    }
}

// Good for one run(), since the findings only pile up. It refers to the caller's folder, which
// must outlive it.
struct Surveyor {
    const fs::path& folder;
    PlantNameMatcher match;
    FolderSurvey survey;

    // Sets: each catalogue file as ReadPictureFile will open it.
    void readSets() {
        std::array<QuestionFiles, ItemCount> files{};
        for (const PictureSet set : PictureSets) {
            // Relative, as paths are reported; folder is put before it only to reach the disk.
            const fs::path setFolder = fs::path("obr") / std::to_string(set.folder());
            std::vector<std::string> names;
            const int listed = listNames(folder / setFolder, names);
            // Each name by its lower-case form: the case variants of a wanted name.
            std::map<std::string, std::vector<std::string>> byLower;
            for (const std::string& name : names)
                byLower[asciiLower(name)].push_back(name);
            for (int item = 0; item < ItemCount; ++item) {
                // A picture the catalogue does not have is not missing.
                if (!HasPicture(set, item))
                    continue;
                const std::string wanted = std::to_string(item) + ".jpg";
                // A set folder that is not there, or is no directory, leaves names empty, so its
                // files are reported missing one by one below. Any other error says nothing about
                // whether they exist, so they are reported as unusable.
                if (listed != 0 && listed != ENOENT && listed != ENOTDIR) {
                    survey.badFiles.push_back(
                        {setFolder / wanted, "nelze otevřít: " + reasonText(listed)});
                    continue;
                }
                const auto variants = byLower.find(wanted);
                if (variants == byLower.end()) {
                    survey.missingFiles.push_back(setFolder / wanted);
                    continue;
                }
                // The exact name wins, else the first variant in byte order.
                const std::vector<std::string>& found = variants->second;
                // With 5.JPG and 5.jpg the second is used; with 5.JPG and 5.Jpg the first, as
                // capitals sort before small letters.
                const std::string used =
                    std::find(found.begin(), found.end(), wanted) != found.end() ? wanted
                                                                                 : found.front();
                // Noted before the file used is checked. The other variant does not step in if
                // that one proves bad.
                for (const std::string& other : found)
                    if (other != used)
                        survey.caseTwins.push_back({setFolder / used, setFolder / other});
                struct stat st {};
                std::optional<std::string> problem;
                // Asked before opening, so that a device or a FIFO is normally not opened at all.
                if (::stat((folder / setFolder / used).c_str(), &st) != 0)
                    problem = "nelze otevřít: " + reasonText(errno);
                else if (!S_ISREG(st.st_mode))
                    problem = "není obyčejný soubor";
                else
                    problem = headerProblem(folder / setFolder / used);
                // The album gets the catalogue's path even when the file found is a case variant.
                // The choice of variant above must therefore be the one made when the picture is
                // opened.
                if (problem)
                    survey.badFiles.push_back({setFolder / used, *problem});
                else
                    files[static_cast<std::size_t>(item)][set.order()] = PicturePath(set, item);
            }
        }
        survey.album = Album::Sets(files);
    }

    // A plant folder found beside obr/ or in place of it.
    struct PlantFolder {
        std::string name;
        int item = 0;
    };

    // The folders of folder named after plants; with collect, also what is said about them.
    std::vector<PlantFolder> plantFolders(const std::string& root, bool collect) {
        std::vector<std::string> names;
        listNames(folder, names);
        std::vector<PlantFolder> found;
        for (const std::string& name : names) {
            if (hidden(name) || name == "obr")
                continue;
            const fs::path path = folder / name;
            struct stat st {};
            // lstat() shows a link as a link. For one that resolves, st is then filled again from
            // its target, so the directory test below is about the target.
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            bool outside = false;
            if (S_ISLNK(st.st_mode)) {
                std::string resolved;
                if (resolve(path, resolved) != 0 || ::stat(resolved.c_str(), &st) != 0)
                    continue;
                // Only noted here: a link leading outside is worth a word only if its name matches
                // a plant, which is not known yet.
                outside = !inside(resolved, root);
            }
            if (!S_ISDIR(st.st_mode))
                continue;
            const PlantMatch plant = match(name);
            // Without collect the caller only wants to know whether there is such a folder, so
            // nothing goes into the survey.
            if (!collect) {
                if (plant.how != NameMatch::None)
                    found.push_back({name, plant.item});
                continue;
            }
            // For a name that matches nothing, item is the nearest plant, kept for the question in
            // the summary.
            if (plant.how == NameMatch::None) {
                survey.unmatched.push_back({name, plant.item});
            } else if (outside) {
                survey.badFiles.push_back({name, "odkaz vede mimo vybranou složku"});
            } else {
                if (plant.how == NameMatch::WithoutAccents)
                    survey.withoutAccents.push_back({name, plant.item});
                found.push_back({name, plant.item});
            }
        }
        return found;
    }

    // Every usable photograph in one plant's folder, added to photos; each file once, however
    // many names lead to it.
    void readPlantFolder(const std::string& root, const std::string& name,
                         std::vector<fs::path>& photos, std::set<std::pair<dev_t, ino_t>>& seen) {
        std::vector<std::string> names;
        // A listing that broke off part way is still used for the names it gave; only one that
        // gave none is reported.
        if (const int err = listNames(folder / name, names); err != 0 && names.empty()) {
            survey.badFiles.push_back({name, "složku nelze otevřít: " + reasonText(err)});
            return;
        }
        for (const std::string& file : names) {
            if (hidden(file) || !HasJpegExtension(file))
                continue;
            // The album and the findings get this relative path, even for a link. The resolved
            // target serves for reading only.
            const fs::path relative = fs::path(name) / file;
            const fs::path path = folder / relative;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) {
                survey.badFiles.push_back({relative, "nelze otevřít: " + reasonText(errno)});
                continue;
            }
            fs::path target = path;
            if (S_ISLNK(st.st_mode)) {
                std::string resolved;
                if (const int err = resolve(path, resolved); err == ELOOP) {
                    survey.badFiles.push_back({relative, "odkazy tvoří smyčku"});
                    continue;
                } else if (err == ENOENT) {
                    survey.badFiles.push_back({relative, "odkaz nikam nevede"});
                    continue;
                } else if (err != 0) {
                    survey.badFiles.push_back({relative, "nelze otevřít: " + reasonText(err)});
                    continue;
                }
                // A link to elsewhere under the chosen folder is accepted, even into another
                // plant's folder.
                if (!inside(resolved, root)) {
                    survey.badFiles.push_back({relative, "odkaz vede mimo vybranou složku"});
                    continue;
                }
                if (::stat(resolved.c_str(), &st) != 0) {
                    survey.badFiles.push_back({relative, "nelze otevřít: " + reasonText(errno)});
                    continue;
                }
                target = resolved;
            }
            // Subfolders are not read, whatever their names.
            if (S_ISDIR(st.st_mode))
                continue;
            if (!S_ISREG(st.st_mode)) {
                survey.badFiles.push_back({relative, "není obyčejný soubor"});
                continue;
            }
            // Device and inode identify the file, so hard links and symbolic links to it count
            // once, under the name met first. A bad file is likewise reported once. The set
            // belongs to one plant, so two plants may share a file.
            if (!seen.insert({st.st_dev, st.st_ino}).second)
                continue;
            if (auto problem = headerProblem(target))
                survey.badFiles.push_back({relative, *problem});
            else
                photos.push_back(relative);
        }
    }

    void run() {
        struct stat st {};
        std::string root;
        // Links are compared with root in resolved form. If the folder cannot be resolved, its
        // path tidied as text has to do.
        if (resolve(folder, root) != 0)
            root = folder.lexically_normal().native();
        // stat() follows links, so a link to a directory counts as obr, while a plain file of that
        // name does not.
        if (::stat((folder / "obr").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            survey.layout = FolderSurvey::Layout::Sets;
            survey.ignoredPlantFolders = !plantFolders(root, false).empty();
            readSets();
        } else {
            const std::vector<PlantFolder> found = plantFolders(root, true);
            if (found.empty()) {
                survey.layout = FolderSurvey::Layout::Neither;
                // Only links leading outside can be in it by now, and the summary's line for this
                // layout covers them. The unmatched names stay, so that a misspelt folder still
                // gets its suggestion.
                survey.badFiles.clear();
            } else {
                survey.layout = FolderSurvey::Layout::PlantFolders;
                std::array<std::vector<fs::path>, ItemCount> photos;
                std::array<std::set<std::pair<dev_t, ino_t>>, ItemCount> seen;
                for (const PlantFolder& plant : found) {
                    const auto index = static_cast<std::size_t>(plant.item);
                    // Several folders can match one plant, say one with accents and one without.
                    // They add to the same list and share one set of files seen.
                    readPlantFolder(root, plant.name, photos[index], seen[index]);
                }
                // Compares whole path strings, because the order of fs::path goes by components:
                // "a b/1.jpg" comes before "a/1.jpg" here, as a space sorts before a slash, but
                // after it by components.
                for (std::vector<fs::path>& files : photos)
                    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                        return a.native() < b.native();
                    });
                survey.album = Album::PlantFolders(std::move(photos));
            }
        }
        survey.missingPlants = survey.album.leftOut();
    }
};

// Shown in full up to this many of a kind; the rest are counted.
constexpr std::size_t ShownPerKind = 10;

// n for the eye: digits grouped by thousands, as Czech writes them.
std::string number(std::size_t n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 4)
        return digits;
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits is left: in 12345 before the 3, giving
        // 12 345. The test of i keeps it off the front of 123456. The space is a non-breaking one,
        // so a number is not split across lines.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += "\u00a0";
        grouped += digits[i];
    }
    return grouped;
}

// "„…“" around a name for the eye.
std::string quoted(const fs::path& path) {
    return "„" + DisplayName(path) + "“";
}

// The lines of one kind of finding: the first ShownPerKind, then how many more. Never "and one
// more": that one is shown instead.
template <class Item, class Line>
void addLines(std::vector<std::string>& lines, const std::vector<Item>& items, Line&& line,
              std::string_view few, std::string_view many) {
    // Eleven items are all shown; twelve give ten and a rest of two. The rest is thus 0 or at
    // least 2.
    const std::size_t shown = items.size() <= ShownPerKind + 1 ? items.size() : ShownPerKind;
    for (std::size_t i = 0; i < shown; ++i)
        lines.push_back(line(items[i]));
    const std::size_t rest = items.size() - shown;
    if (rest == 0)
        return;
    // Czech counts 2 to 4 with one form and 5 or more with another, so 14 items end in "a další 4"
    // with few, and 15 in "a dalších 5" with many.
    if (rest <= 4)
        lines.push_back("… a další " + number(rest) + " " + std::string(few) + ".");
    else
        lines.push_back("… a dalších " + number(rest) + " " + std::string(many) + ".");
}

} // namespace

FolderSurvey SurveyFolder(const std::filesystem::path& folder) {
    return SurveyFolder(folder, MatchPlantName);
}

FolderSurvey SurveyFolder(const std::filesystem::path& folder, PlantNameMatcher match) {
    Surveyor surveyor{folder, match, {}};
    surveyor.run();
    // A member of a local is not moved by a plain return, so without std::move the whole survey
    // would be copied.
    return std::move(surveyor.survey);
}

std::string SurveySummary(const FolderSurvey& survey, std::string_view shownFolder) {
    const std::string inFolder = "Ve složce „" + std::string(shownFolder) + "“";
    // item is used as an index without a check, so the survey must hold only valid item numbers.
    const auto plantName = [](int item) {
        return std::string(ItemNames[static_cast<std::size_t>(item)]);
    };
    std::vector<std::string> lines;
    // With no layout recognised this one line stands for all the plants; missingPlants is not
    // listed.
    if (survey.layout == FolderSurvey::Layout::Neither) {
        lines.push_back(inFolder + " není složka obr ani složka pojmenovaná po některé rostlině.");
    } else {
        if (survey.ignoredPlantFolders)
            lines.push_back(inFolder +
                            " je složka obr, proto se složky pojmenované po rostlinách nepoužijí.");
        if (survey.missingPlants.size() == 1) {
            lines.push_back(inFolder + " chybí fotografie rostliny " +
                            plantName(survey.missingPlants.front()) + ". V kole bude vynechána.");
        } else if (!survey.missingPlants.empty()) {
            std::string names;
            for (const int item : survey.missingPlants)
                names += (names.empty() ? "" : ", ") + plantName(item);
            lines.push_back(inFolder + " chybí fotografie těchto rostlin: " + names +
                            ". V kole budou vynechány.");
        }
    }
    // An empty list adds no line, so the calls need no conditions. Their order is the order of the
    // summary.
    addLines(
        lines, survey.missingFiles,
        [](const fs::path& file) { return "Chybí soubor " + quoted(file) + "."; },
        "chybějící soubory", "chybějících souborů");
    addLines(
        lines, survey.badFiles,
        [](const FolderSurvey::BadFile& bad) {
            return "Nelze použít " + quoted(bad.file) + ": " + bad.reason + ".";
        },
        "nepoužitelné soubory", "nepoužitelných souborů");
    addLines(
        lines, survey.caseTwins,
        [](const FolderSurvey::CaseTwin& twin) {
            return "Ve složce " + quoted(twin.used.parent_path()) + " jsou soubory " +
                   quoted(twin.used.filename()) + " i " + quoted(twin.ignored.filename()) +
                   "; použije se " + quoted(twin.used.filename()) + ".";
        },
        "takové dvojice", "takových dvojic");
    addLines(
        lines, survey.withoutAccents,
        [&](const FolderSurvey::Unaccented& folder) {
            return "Složka " + quoted(folder.folder) +
                   " je napsaná bez diakritiky; použije se pro rostlinu " + plantName(folder.item) +
                   ".";
        },
        "takové složky", "takových složek");
    addLines(
        lines, survey.unmatched,
        [&](const FolderSurvey::Unmatched& folder) {
            return "Název složky " + quoted(folder.folder) +
                   " neodpovídá žádné rostlině. Myslíte „" + plantName(folder.nearest) + "“?";
        },
        "takové složky", "takových složek");
    // Line breaks go between lines only; with no lines the text stays empty, which tells the
    // caller there is nothing to say.
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace kvetlor
