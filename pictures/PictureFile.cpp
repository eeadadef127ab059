#include "pictures/PictureFile.h"

#include "pictures/PictureError.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kvetlor {

namespace {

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
std::filesystem::path caseVariant(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string wanted = asciiLower(path.filename().string());
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir || wanted.empty())
        return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (asciiLower(name) == wanted && (best.empty() || name < best))
            best = name;
    }
    return best.empty() ? std::filesystem::path() : folder / best;
}

// Opens path for reading; when it does not exist, its case variant (the exact name always
// wins, since it is tried first). Errors keep errno of the first attempt unless a variant was
// found and failed on its own.
int openPicture(const std::filesystem::path& path) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const std::filesystem::path variant = caseVariant(path);
    if (variant.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(variant.c_str(), flags);
}

[[noreturn]] void refuse(const std::filesystem::path& path, int err) {
    throw PictureError(CannotOpenMessage(path, err));
}

} // namespace

std::string CannotOpenMessage(const std::filesystem::path& path, int err) {
    return "Cannot open file \"" + absolutePath(path).string() + "\". " + systemMessage(err);
}

bool HasJpegExtension(const std::filesystem::path& path) {
    const std::string ext = asciiLower(path.extension().string());
    return ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::uint8_t> ReadPictureFile(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO without a writer returns at once; what it names is
    // checked on the open descriptor before anything is read. Messages name the path asked for,
    // also when a case variant was opened.
    FileDescriptor fd(openPicture(path));
    if (fd.get() < 0)
        refuse(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        refuse(path, errno);
    if (S_ISDIR(st.st_mode))
        refuse(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        refuse(path, EOPNOTSUPP);
    if (static_cast<std::uintmax_t>(st.st_size) > MaxPictureFileBytes)
        refuse(path, EFBIG);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    std::uint8_t probe[4096];
    for (;;) {
        // Past the size fstat gave, read on in small pieces: the file may have grown.
        const bool past = got == bytes.size();
        std::uint8_t* into = past ? probe : bytes.data() + got;
        const std::size_t room = past ? sizeof probe : bytes.size() - got;
        const ssize_t n = ::read(fd.get(), into, room);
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
            bytes.insert(bytes.end(), probe, probe + n);
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace kvetlor
