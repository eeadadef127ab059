#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvetlor::testing {

// A read-only mirror of source mounted with kvetlor_stallfs for as long as the object lives, so
// that a test can read photographs through a file system whose reads stall or crawl:
//   StallMount mount(folder, {"--stall=obr/0/0.jpg", "--slow-all"});
//   if (!mount.mounted()) GTEST_SKIP() << mount.whyNot();
//   ... mount.root() / "obr/0/0.jpg" ...
// A stalled read returns only when its reader is killed or the mount ends; the destructor kills
// the daemon first, so any reader still waiting gets an error and teardown never hangs. The
// daemon ends with the thread that made the mount, so make and end it on the same thread.
// Arguments other than --stall=REL, --slow=REL and --slow-all, or a source that is no folder,
// are the test's own fault and throw std::invalid_argument; what the machine lacks (no FUSE, no
// fusermount3, a refused mount, the program not built) leaves it unmounted, with the reason.
class StallMount {
public:
    explicit StallMount(const std::filesystem::path& source,
                        const std::vector<std::string>& arguments = {});
    ~StallMount();
    StallMount(const StallMount&) = delete;
    StallMount& operator=(const StallMount&) = delete;

    bool mounted() const { return mounted_; }
    std::string whyNot() const { return whyNot_; }
    // The mount point: source's contents appear below it.
    std::filesystem::path root() const { return root_; }

private:
    void mount(const std::filesystem::path& source, const std::vector<std::string>& arguments);
    void unmount();

    std::filesystem::path folder_; // holds the mount point and the daemon's log
    std::filesystem::path root_;
    std::string fusermount_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace kvetlor::testing
