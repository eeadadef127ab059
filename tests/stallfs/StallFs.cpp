// kvetlor_stallfs: a read-only mirror of a folder whose reads of chosen files never return or
// crawl, as on a hung or slow network share. The tests mount it to show that no read can freeze
// the windows.
//
//   kvetlor_stallfs SOURCE MOUNTPOINT [--stall=[CALL:]REL]... [--slow=REL]... [--slow-all]
//
// REL is a path relative to SOURCE ("." for SOURCE itself). A stalled file answers getattr and
// open at once, but a read of it returns only when the reader gives up (a signal) or the daemon
// ends. With CALL "getattr" it is the status of REL that never comes (a stat of it, and every
// lookup of a path through it); with "opendir", the opening of folder REL for listing. A slow
// file's reads
// wait SlowPerChunk for every ChunkBytes asked for, at least once a read. Prints "mounted" once
// the mount serves; ends on SIGTERM or SIGINT, unmounting, and when the process that started it
// ends, so a test that dies leaves no mount behind.
#define FUSE_USE_VERSION 31

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t ChunkBytes = 128 * 1024;
constexpr std::chrono::milliseconds SlowPerChunk = 500ms;
// How often a waiting read looks whether it may stop waiting.
constexpr std::chrono::milliseconds WaitSlice = 50ms;

enum class Pace { Normal, Slow, Stall };

// What the command line asked for; read by every worker thread, written by none.
struct Mirror {
    int source = -1;
    std::set<std::string, std::less<>> stalled;
    std::set<std::string, std::less<>> stalledGetattr;
    std::set<std::string, std::less<>> stalledOpendir;
    std::set<std::string, std::less<>> slow;
    bool slowAll = false;

    Pace pace(std::string_view rel) const {
        if (stalled.contains(rel))
            return Pace::Stall;
        if (slowAll || slow.contains(rel))
            return Pace::Slow;
        return Pace::Normal;
    }
};

// An open file's descriptor and pace, kept in the handle itself: nothing to free when the kernel
// drops the connection without releasing the files still open.
struct OpenFile {
    int fd;
    Pace pace;

    std::uint64_t handle() const {
        return static_cast<std::uint32_t>(fd) | static_cast<std::uint64_t>(pace) << 32;
    }
    static OpenFile of(const fuse_file_info* fi) {
        return {static_cast<int>(static_cast<std::uint32_t>(fi->fh)),
                static_cast<Pace>(fi->fh >> 32)};
    }
};

const Mirror& mirror() {
    return *static_cast<const Mirror*>(fuse_get_context()->private_data);
}

// FUSE paths start with '/'; the mirror opens relative to the source folder's descriptor, so a
// name is passed on as the bytes it is.
const char* relative(const char* path) {
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

std::string normalised(std::string_view rel) {
    while (rel.starts_with("./"))
        rel.remove_prefix(2);
    while (rel.starts_with('/'))
        rel.remove_prefix(1);
    return std::string(rel);
}

// False once the reader has given up (a signal reached it) or the daemon is ending: a waiting
// read then stops waiting.
bool stillWanted() {
    return !fuse_interrupted() && !fuse_session_exited(fuse_get_session(fuse_get_context()->fuse));
}

// Sleeps for d in short slices; false when the wait was called off.
bool waitFor(std::chrono::nanoseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        if (!stillWanted())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(WaitSlice, until - now));
    }
    return true;
}

// Waits until the caller gives up or the daemon ends.
int stall() {
    while (stillWanted())
        std::this_thread::sleep_for(WaitSlice);
    return -EINTR;
}

void* onInit(fuse_conn_info*, fuse_config* cfg) {
    // Nothing cached in the kernel: every read of a file comes here, on every open, and a change
    // to the source shows at once.
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->attr_timeout = 0;
    // Reads and releases work on the open file only, so no path lookup waits on another request.
    cfg->nullpath_ok = 1;
    std::fputs("mounted\n", stdout);
    std::fflush(stdout);
    return fuse_get_context()->private_data;
}

int onGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (!fi && mirror().stalledGetattr.contains(std::string_view(relative(path))))
        return stall();
    const int rc = fi ? ::fstat(OpenFile::of(fi).fd, st)
                      : ::fstatat(mirror().source, relative(path), st, AT_SYMLINK_NOFOLLOW);
    return rc == 0 ? 0 : -errno;
}

int onReadlink(const char* path, char* buf, std::size_t size) {
    if (size == 0)
        return -EINVAL;
    const ssize_t n = ::readlinkat(mirror().source, relative(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int onOpen(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const char* rel = relative(path);
    const int fd = ::openat(mirror().source, rel, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    fi->fh = OpenFile{fd, mirror().pace(rel)}.handle();
    return 0;
}

int onRead(const char*, char* buf, std::size_t size, off_t offset, fuse_file_info* fi) {
    const OpenFile file = OpenFile::of(fi);
    if (file.pace == Pace::Stall)
        return stall();
    if (file.pace == Pace::Slow) {
        const double chunks = std::max(1.0, static_cast<double>(size) / ChunkBytes);
        if (!waitFor(std::chrono::duration_cast<std::chrono::nanoseconds>(SlowPerChunk * chunks)))
            return -EINTR;
    }
    const ssize_t n = ::pread(file.fd, buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int onRelease(const char*, fuse_file_info* fi) {
    ::close(OpenFile::of(fi).fd);
    return 0;
}

int onOpenDir(const char* path, fuse_file_info* fi) {
    if (mirror().stalledOpendir.contains(std::string_view(relative(path))))
        return stall();
    const int fd = ::openat(mirror().source, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(dir);
    return 0;
}

int onReadDir(const char*, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info* fi,
              fuse_readdir_flags) {
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    // The whole listing in one call (offset 0 to the filler): the library keeps it.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (filler(buf, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            return -ENOMEM;
    }
    return -errno;
}

int onReleaseDir(const char*, fuse_file_info* fi) {
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = onInit;
    ops.getattr = onGetattr;
    ops.readlink = onReadlink;
    ops.open = onOpen;
    ops.read = onRead;
    ops.release = onRelease;
    ops.opendir = onOpenDir;
    ops.readdir = onReadDir;
    ops.releasedir = onReleaseDir;
    return ops;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s SOURCE MOUNTPOINT [--stall=[getattr:|opendir:]REL]... [--slow=REL]... "
                 "[--slow-all]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    Mirror m;
    std::vector<std::string> places;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--stall=getattr:"))
            m.stalledGetattr.insert(normalised(arg.substr(16)));
        else if (arg.starts_with("--stall=opendir:"))
            m.stalledOpendir.insert(normalised(arg.substr(16)));
        else if (arg.starts_with("--stall="))
            m.stalled.insert(normalised(arg.substr(8)));
        else if (arg.starts_with("--slow="))
            m.slow.insert(normalised(arg.substr(7)));
        else if (arg == "--slow-all")
            m.slowAll = true;
        else if (arg.starts_with("-"))
            return usage(argv[0]);
        else
            places.emplace_back(arg);
    }
    if (places.size() != 2)
        return usage(argv[0]);

    m.source = ::open(places[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m.source < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], places[0].c_str(),
                     std::generic_category().message(errno).c_str());
        return 1;
    }

    // In the foreground, many threads (a stalled read holds one), checked by the kernel's own
    // permission rules, and unmounted by fusermount3 even when the daemon is killed.
    std::string fuseOptions = "default_permissions,auto_unmount,fsname=kvetlor_stallfs,"
                              "subtype=kvetlor_stallfs,max_threads=1000,max_idle_threads=10";
    std::vector<char*> fuseArgs{argv[0],
                                const_cast<char*>("-f"),
                                const_cast<char*>("-o"),
                                fuseOptions.data(),
                                places[1].data(),
                                nullptr};
    const fuse_operations ops = operations();
    const int rc = fuse_main(static_cast<int>(fuseArgs.size()) - 1, fuseArgs.data(), &ops, &m);
    ::close(m.source);
    return rc;
}
