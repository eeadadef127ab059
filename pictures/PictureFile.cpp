#include "pictures/PictureFile.h"

#include "pictures/PictureError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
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

[[noreturn]] void refuse(const std::filesystem::path& path, int err) {
    throw PictureError(CannotOpenMessage(path, err));
}

} // namespace

std::string CannotOpenMessage(const std::filesystem::path& path, int err) {
    return "Cannot open file \"" + absolutePath(path).string() + "\". " + systemMessage(err);
}

bool HasJpegExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::uint8_t> ReadPictureFile(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO without a writer returns at once; what it names is
    // checked on the open descriptor before anything is read.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
