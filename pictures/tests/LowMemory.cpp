/*
 * Runs a callback in a forked child under an address-space limit, so that allocations can fail
 * there while the calling process keeps its own limit. The child adds the headroom to its current
 * size, sets the limit and runs the callback; its answer comes back only as an exit status.
 * Callers ask LowMemorySupported() first, since the run itself does not check it.
 */
#include "LowMemory.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvetlor::testing {

namespace {

// The process's current address space in bytes, from /proc/self/status.
std::size_t addressSpace() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            std::sscanf(line + 7, "%zu", &kb);
    std::fclose(status);
    return kb * 1024;
}

} // namespace

bool LowMemorySupported() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

bool RunWithAddressSpaceLimit(std::size_t headroomMB, const std::function<bool()>& body) {
    // Empties the stdio buffers before the fork, so that the child holds no pending output it
    // could write a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const rlim_t limit = addressSpace() + headroomMB * 1024 * 1024;
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_AS, &rl) != 0)
            ::_exit(2);
        // Nothing may leave the child: the test framework would carry on running there.
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace kvetlor::testing
