#include "StallMount.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace kvetlor::testing {

namespace {

using namespace std::chrono_literals;

// The build names the daemon; empty where libfuse3 was not found and it was not built.
constexpr const char* StallFsProgram = KVETLOR_STALLFS;
constexpr auto MountLimit = 10s;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// The first executable called name on PATH, or empty.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Starts argv[0] with stdin from /dev/null, stdout and stderr on the descriptors given, and no
// other descriptor of ours. Only async-signal-safe calls between fork and exec: the test process
// may have threads.
pid_t spawn(const std::vector<std::string>& argv, int out, int err) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        ::close_range(3, ~0U, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (in >= 0)
        ::close(in);
    return child;
}

// waitpid, retried when a signal cuts it short; the child's status, or -1.
int reap(pid_t child, int options = 0) {
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(child, &status, options);
    while (r < 0 && errno == EINTR);
    return r == child ? status : -1;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

void checkArguments(const std::filesystem::path& source,
                    const std::vector<std::string>& arguments) {
    if (!std::filesystem::is_directory(source))
        throw std::invalid_argument("StallMount: no folder " + source.string());
    for (const std::string& a : arguments)
        if (!a.starts_with("--stall=") && !a.starts_with("--slow=") && a != "--slow-all")
            throw std::invalid_argument("StallMount: unknown argument " + a);
}

} // namespace

StallMount::StallMount(const std::filesystem::path& source,
                       const std::vector<std::string>& arguments) {
    checkArguments(source, arguments);
    try {
        mount(source, arguments);
    } catch (...) {
        unmount();
        throw;
    }
    if (!mounted_)
        unmount();
}

StallMount::~StallMount() {
    unmount();
}

void StallMount::mount(const std::filesystem::path& source,
                       const std::vector<std::string>& arguments) {
    const std::string program = StallFsProgram;
    if (program.empty()) {
        whyNot_ = "kvetlor_stallfs was not built (only where pkg-config finds fuse3)";
        return;
    }
    if (::access(program.c_str(), X_OK) != 0) {
        whyNot_ = program + ": " + errorText(errno);
        return;
    }
    if (const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC); fuse >= 0) {
        ::close(fuse);
    } else {
        whyNot_ = "no FUSE here: /dev/fuse: " + errorText(errno);
        return;
    }
    fusermount_ = onPath("fusermount3");
    if (fusermount_.empty()) {
        whyNot_ = "no fusermount3 on PATH (package fuse3)";
        return;
    }

    std::string folder =
        (std::filesystem::temp_directory_path() / "kvetlor-stallfs-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        whyNot_ = "no temporary folder: " + errorText(errno);
        return;
    }
    folder_ = folder;
    root_ = folder_ / "mnt";
    std::filesystem::create_directory(root_);
    const std::filesystem::path log = folder_ / "stallfs.log";

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        whyNot_ = "pipe: " + errorText(errno);
        return;
    }
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0) {
        whyNot_ = log.string() + ": " + errorText(errno);
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    std::vector<std::string> argv{program, std::filesystem::absolute(source).string(),
                                  root_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    daemon_ = spawn(argv, out[1], err);
    if (daemon_ < 0)
        whyNot_ = "fork: " + errorText(errno);
    ::close(out[1]);
    ::close(err);

    // The daemon says "mounted" once the mount serves. Its end of the pipe may stay open in the
    // fusermount3 it leaves watching the mount, so its ending is seen by waitpid, not by EOF.
    const auto until = std::chrono::steady_clock::now() + MountLimit;
    std::string said;
    bool pipeOpen = true;
    while (daemon_ > 0 && said.find("mounted\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) {
            whyNot_ = "kvetlor_stallfs did not mount within 10 s: " + contents(log);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (pipeOpen && ::poll(&p, 1, 100) > 0) {
            char buf[64];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0)
                said.append(buf, static_cast<std::size_t>(n));
            pipeOpen = n > 0 || (n < 0 && errno == EINTR);
        } else if (!pipeOpen) {
            ::usleep(50'000);
        }
        if (reap(daemon_, WNOHANG) != -1) {
            daemon_ = -1;
            whyNot_ = "kvetlor_stallfs could not mount: " + contents(log);
        }
    }
    ::close(out[0]);
    mounted_ = whyNot_.empty();
}

void StallMount::unmount() {
    // Killing the daemon ends the connection: the kernel fails every read still waiting on it.
    if (daemon_ > 0) {
        ::kill(daemon_, SIGKILL);
        reap(daemon_);
        daemon_ = -1;
    }
    if (!root_.empty() && !fusermount_.empty()) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (const pid_t u = spawn({fusermount_, "-u", "-z", root_.string()}, null, null); u > 0)
            reap(u);
        if (null >= 0)
            ::close(null);
    }
    // One by one and never recursively: a mount point still in use must not be walked into.
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove(folder_ / "stallfs.log", ec);
        ::rmdir(root_.c_str());
        ::rmdir(folder_.c_str());
        folder_.clear();
    }
    mounted_ = false;
}

} // namespace kvetlor::testing
