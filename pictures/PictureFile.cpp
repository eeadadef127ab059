#include "pictures/PictureFile.h"

#include "pictures/PictureError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kvetlor {

ReadWatch::Call::Call(ReadWatch& watch, const std::filesystem::path& path)
    : watch_(watch) {
    // Marked before the abandonment is looked at, and abandon() looks in the other order: of a
    // call and an abandonment at the same moment, one always sees the other.
    watch_.since_.store(std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1));
    if (watch_.abandoned_.load()) {
        watch_.since_.store(NotWaiting);
        throw PictureError(NotRespondingMessage(path));
    }
}

ReadWatch::Call::~Call() {
    watch_.since_.store(NotWaiting);
}

ReadWatch::Clock::duration ReadWatch::waited(Clock::time_point now) const {
    const Clock::rep since = since_.load();
    if (since == NotWaiting)
        return Clock::duration::zero();
    return std::max(now - Clock::time_point(Clock::duration(since)), Clock::duration::zero());
}

ReadWatch::Clock::duration ReadWatch::tally(Clock::time_point now, Clock::duration step) {
    const Clock::rep since = since_.load();
    if (since == NotWaiting) {
        tallied_ = NotWaiting;
        counted_ = Clock::duration::zero();
    } else if (since != tallied_) {
        tallied_ = since;
        counted_ = std::clamp(now - Clock::time_point(Clock::duration(since)),
                              Clock::duration::zero(), step);
    } else {
        counted_ += step;
    }
    return counted_;
}

void ReadWatch::noteOpened(std::filesystem::path name, const FileIdentity& identity) {
    openedName_ = std::move(name);
    opened_ = identity;
    if (onOpened_)
        onOpened_(identity);
}

bool ReadWatch::abandon() {
    abandoned_.store(true);
    return since_.load() != NotWaiting;
}

namespace {

bool mountGone(int err) {
    return err == ENOTCONN || err == ESTALE;
}

} // namespace

WorkingFolder::WorkingFolder()
    : WorkingFolder(Calls{[] {
                              std::error_code ec;
                              std::filesystem::path now = std::filesystem::current_path(ec);
                              return ec ? std::filesystem::path() : now;
                          },
                          [](const std::filesystem::path& folder) {
                              return ::chdir(folder.c_str()) == 0 ? 0 : errno;
                          },
                          [](const std::filesystem::path& path, int flags) {
                              return ::open(path.c_str(), flags);
                          }}) {}

WorkingFolder::WorkingFolder(Calls calls)
    : calls_(std::move(calls)) {}

std::filesystem::path WorkingFolder::absolute(const std::filesystem::path& path) {
    if (path.is_absolute())
        return path.lexically_normal();
    std::filesystem::path now = calls_.current();
    const std::scoped_lock hold(lock_);
    if (!now.empty())
        lastSeen_ = std::move(now);
    return lastSeen_.empty() ? path : (lastSeen_ / path).lexically_normal();
}

int WorkingFolder::open(const std::filesystem::path& path, int flags) {
    if (!path.is_absolute())
        absolute(path);
    const int fd = calls_.open(path, flags);
    if (fd >= 0 || !mountGone(errno) || path.is_absolute())
        return fd;
    const int err = errno;
    std::filesystem::path folder;
    {
        const std::scoped_lock hold(lock_);
        folder = lastSeen_;
    }
    // Entered again by its path, the folder is the live mount's, for every later call too.
    if (folder.empty() || calls_.enter(folder) != 0) {
        errno = err;
        return -1;
    }
    return calls_.open(path, flags);
}

namespace {

// Small enough that a slow file system (a few hundred kilobytes a second) still answers each
// piece well within the time the quiz waits, large enough to cost nothing on a local disk.
constexpr std::size_t ReadPiece = 256 * 1024;

// The result of systemCall(), a call to the file system about path, marked in watch while it
// waits. errno stays as the call left it.
template <class SystemCall>
auto Watched(ReadWatch& watch, const std::filesystem::path& path, SystemCall&& systemCall) {
    const ReadWatch::Call call(watch, path);
    return systemCall();
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The system's text for err in the user's language, without trailing spaces, line breaks and
// full stops (the error display adds its own full stop).
std::string systemMessage(int err) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which need not be in buffer.
    std::string text = ::strerror_r(err, buffer, sizeof buffer);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The entry beside path whose name equals path's name without regard to ASCII case, as cameras
// write "0.JPG" where the quiz asks for "0.jpg"; the first in byte order when there are several.
// Empty when there is none or the folder cannot be listed.
std::filesystem::path caseVariant(const std::filesystem::path& path, ReadWatch& watch) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string wanted = asciiLower(path.filename().string());
    std::unique_ptr<DIR, int (*)(DIR*)> dir(
        Watched(watch, path, [&] { return ::opendir(folder.c_str()); }), ::closedir);
    if (!dir || wanted.empty())
        return {};
    std::string best;
    while (const dirent* entry = Watched(watch, path, [&] { return ::readdir(dir.get()); })) {
        const std::string name = entry->d_name;
        if (asciiLower(name) == wanted && (best.empty() || name < best))
            best = name;
    }
    return best.empty() ? std::filesystem::path() : folder / best;
}

// Opens path for reading; when it does not exist, its case variant (the exact name always
// wins, since it is tried first), whose name goes to opened. Errors keep errno of the first
// attempt unless a variant was found and failed on its own.
int openPicture(const std::filesystem::path& path, ReadWatch& watch, WorkingFolder* folder,
                std::filesystem::path& opened) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const auto open = [&](const std::filesystem::path& name) {
        return Watched(watch, path, [&] {
            return folder != nullptr ? folder->open(name, flags) : ::open(name.c_str(), flags);
        });
    };
    opened = path;
    const int fd = open(path);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const std::filesystem::path variant = caseVariant(path, watch);
    if (variant.empty()) {
        errno = ENOENT;
        return -1;
    }
    opened = variant;
    return open(variant);
}

FileIdentity IdentityOf(const struct stat& st) {
    return {true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Converts text from the character set from to UTF-8; nothing when iconv cannot.
std::optional<std::string> toUtf8(const std::string& text, const char* from) {
    iconv_t cd = ::iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in = text;
    std::string out(text.size() * 4, '\0');
    char* inp = in.data();
    std::size_t inLeft = in.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

[[noreturn]] void refuse(const std::filesystem::path& path, int err, WorkingFolder* folder) {
    throw PictureError(CannotOpenMessage(folder != nullptr ? folder->absolute(path) : path, err));
}

} // namespace

FileIdentity CurrentIdentity(const std::filesystem::path& asked,
                             const std::filesystem::path& opened, ReadWatch& watch) {
    struct stat st {};
    if (Watched(watch, asked, [&] { return ::stat(asked.c_str(), &st); }) == 0)
        return IdentityOf(st);
    // The exact name wins when it is there; without it, the read would open the variant again.
    if (errno != ENOENT || opened.empty() || opened == asked ||
        Watched(watch, asked, [&] { return ::stat(opened.c_str(), &st); }) != 0)
        return {};
    return IdentityOf(st);
}

std::string DisplayName(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (validUtf8(bytes))
        return bytes;
    // Names that are not UTF-8 come from older systems. The desktop's own setting for them
    // first (the first charset of G_FILENAME_ENCODING, as GLib's file managers read it), else
    // Windows-1250, the Czech names' encoding on the systems such picture folders come from.
    std::string charset = "WINDOWS-1250";
    if (const char* names = std::getenv("G_FILENAME_ENCODING")) {
        std::string first(names, std::strcspn(names, ","));
        if (!first.empty() && first != "@locale")
            charset = first;
    }
    if (auto text = toUtf8(bytes, charset.c_str()))
        return *text;
    // Still undecodable: each byte that is not ASCII shows as the replacement character.
    std::string shown;
    for (const char c : bytes)
        shown += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xef\xbf\xbd";
    return shown;
}

std::string CannotOpenMessage(const std::filesystem::path& path, int err) {
    return "Cannot open file \"" + DisplayName(absolutePath(path)) + "\". " + systemMessage(err);
}

std::string NotRespondingMessage(const std::filesystem::path& path) {
    return "Soubor \"" + DisplayName(absolutePath(path)) + "\" neodpovídá";
}

bool HasJpegExtension(const std::filesystem::path& path) {
    const std::string ext = asciiLower(path.extension().string());
    return ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::uint8_t> ReadPictureFile(const std::filesystem::path& path, ReadWatch* watch,
                                          WorkingFolder* folder) {
    const auto refuse = [&](const std::filesystem::path& name, int err) {
        kvetlor::refuse(name, err, folder);
    };
    ReadWatch unwatched;
    ReadWatch& calls = watch != nullptr ? *watch : unwatched;
    // Non-blocking, so that opening a FIFO without a writer returns at once; what it names is
    // checked on the open descriptor before anything is read. Messages name the path asked for,
    // also when a case variant was opened.
    std::filesystem::path opened;
    FileDescriptor fd(openPicture(path, calls, folder, opened));
    if (fd.get() < 0)
        refuse(path, errno);
    struct stat st {};
    if (Watched(calls, path, [&] { return ::fstat(fd.get(), &st); }) != 0)
        refuse(path, errno);
    // The file read, not whatever name was asked for: a camera's 0.JPG stands for 0.jpg.
    calls.noteOpened(std::move(opened), IdentityOf(st));
    if (S_ISDIR(st.st_mode))
        refuse(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        refuse(path, EOPNOTSUPP);
    if (static_cast<std::uintmax_t>(st.st_size) > MaxPictureFileBytes)
        refuse(path, EFBIG);

    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        refuse(path, ENOMEM);
    }
    std::size_t got = 0;
    std::uint8_t probe[4096];
    for (;;) {
        // Past the size fstat gave, read on in small pieces: the file may have grown.
        const bool past = got == bytes.size();
        std::uint8_t* into = past ? probe : bytes.data() + got;
        const std::size_t room = past ? sizeof probe : std::min(bytes.size() - got, ReadPiece);
        const ssize_t n = Watched(calls, path, [&] { return ::read(fd.get(), into, room); });
        if (n < 0) {
            if (errno == EINTR)
                continue;
            refuse(path, errno);
        }
        if (n == 0)
            break;
        if (past) {
            if (got + static_cast<std::size_t>(n) > MaxPictureFileBytes)
                refuse(path, EFBIG);
            try {
                bytes.insert(bytes.end(), probe, probe + n);
            } catch (const std::bad_alloc&) {
                refuse(path, ENOMEM);
            }
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace kvetlor
