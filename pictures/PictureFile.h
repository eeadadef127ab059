#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kvetlor {

// Files larger than this are refused before they are read: no photograph comes near it.
inline constexpr std::uintmax_t MaxPictureFileBytes = std::uintmax_t{512} << 20;

// What tells a file apart from the one read earlier under the same name.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    bool sameAs(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode &&
               size == other.size && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

// How long the reading of one picture file has been held up by the file system. A read on a
// stalled network share or FUSE mount cannot be interrupted, so the reader marks each call that
// may block, and its owner gives up on a call that has waited too long and abandons the read: the
// reader's next call then fails at once. Marking and abandoning may come from different threads.
class ReadWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A call to the file system about path, waiting for as long as this lives. Throws
    // PictureError (NotRespondingMessage) when the read has been abandoned, so that nothing more
    // is asked of a file already given up.
    class Call {
    public:
        Call(ReadWatch& watch, const std::filesystem::path& path);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        ReadWatch& watch_;
    };

    // How long the call now made has waited by now; zero between calls.
    Clock::duration waited(Clock::time_point now = Clock::now()) const;
    // Lets the reader go on no further. Returns whether a call was waiting at that moment: one
    // that was not will see the abandonment before it starts.
    bool abandon();
    bool abandoned() const { return abandoned_.load(); }
    // How long the call now made has waited while the process ran, as its owner's ticks count
    // it: each tick adds step, the time since the one before at most a few tick intervals, so
    // that time the process was stopped (SIGSTOP, a suspended machine) does not count. The first
    // tick that sees a call counts at most step of its wait. The owner's alone.
    Clock::duration tally(Clock::time_point now, Clock::duration step);

    // The file the read opened (the case variant of the name asked for, when that was read) and
    // its status then; nothing before the open. Set by the reader, to be looked at once the read
    // is over.
    const std::filesystem::path& openedName() const { return openedName_; }
    const FileIdentity& opened() const { return opened_; }
    void noteOpened(std::filesystem::path name, const FileIdentity& identity);
    // Run by noteOpened(), before the file's bytes are read; what it throws ends the read.
    void onOpened(std::function<void(const FileIdentity&)> check) { onOpened_ = std::move(check); }

private:
    // Clock ticks at which the waiting call began; NotWaiting between calls.
    static constexpr Clock::rep NotWaiting = 0;
    std::atomic<Clock::rep> since_{NotWaiting};
    std::atomic<bool> abandoned_{false};
    // The call the owner's ticks counted last, and what they counted of it.
    Clock::rep tallied_ = NotWaiting;
    Clock::duration counted_{};
    std::filesystem::path openedName_;
    FileIdentity opened_;
    std::function<void(const FileIdentity&)> onOpened_;
};

// The working folder the photographs' relative paths are read in, by the absolute path it was
// last seen at. A share that goes away and is mounted again at the same path leaves the process's
// working folder on the dead mount: every call fails with ENOTCONN (or ESTALE), and its path can
// no longer be told. Only the path remembered leads to the live mount. Shared by the threads that
// read; the calls are a seam for the tests.
class WorkingFolder {
public:
    struct Calls {
        // The working folder's absolute path; empty when it cannot be told.
        std::function<std::filesystem::path()> current;
        // Makes path the working folder; 0 or the error number.
        std::function<int(const std::filesystem::path&)> enter;
        // open(2) of a path that may be relative.
        std::function<int(const std::filesystem::path&, int)> open;
    };

    // The process's own working folder.
    WorkingFolder();
    explicit WorkingFolder(Calls calls);

    // path made absolute against the working folder, or the one last seen when that cannot be
    // told.
    std::filesystem::path absolute(const std::filesystem::path& path);
    // Opens path with flags; when that fails as on a mount that went away, enters the folder
    // again by the path last seen and tries once more. errno as the last attempt left it.
    int open(const std::filesystem::path& path, int flags);

private:
    Calls calls_;
    std::mutex lock_;
    std::filesystem::path lastSeen_; // under lock_
};

// Reads the whole file at path. When path does not exist, the one entry beside it whose name
// differs only in ASCII case is read instead ("0.JPG" for "0.jpg"; the first in byte order if
// several). Only a regular file is read; a directory, FIFO or device is refused without reading.
// Throws PictureError("Cannot open file "<absolute path>". <reason>"). Each call to the file
// system is marked in watch, when one is given; reads go in pieces, each a call of its own, so a
// slow file system shows progress between them. A relative path is opened through folder when
// one is given, which also makes it absolute for the messages.
std::vector<std::uint8_t> ReadPictureFile(const std::filesystem::path& path,
                                          ReadWatch* watch = nullptr,
                                          WorkingFolder* folder = nullptr);

// The status of the file a read of asked would open now: asked itself or, when that does not
// exist, opened (the case variant an earlier read found). Not known when neither can be looked
// at. The call is marked in watch.
FileIdentity CurrentIdentity(const std::filesystem::path& asked,
                             const std::filesystem::path& opened, ReadWatch& watch);

// The path as text for the user, in UTF-8: as it is when it is UTF-8, else decoded from the
// character set the desktop names for file names (G_FILENAME_ENCODING) or Windows-1250.
std::string DisplayName(const std::filesystem::path& path);

// The message for a file that cannot be opened or read, for the system error number err.
std::string CannotOpenMessage(const std::filesystem::path& path, int err);
// The message for a file whose reading was given up because the file system did not answer.
std::string NotRespondingMessage(const std::filesystem::path& path);

// Whether path's extension names a JPEG picture ("jpg" or "jpeg", any case).
bool HasJpegExtension(const std::filesystem::path& path);

} // namespace kvetlor
