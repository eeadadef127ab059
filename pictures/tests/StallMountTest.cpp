// The stalling file system that the tests of stalled and slow photographs stand on: it must
// mirror bytes faithfully, be slow every time, stall for real, and let go of a stalled reader
// when it is unmounted.
#include "StallMount.h"

#include "Fixtures.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kvetlor::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t FileBytes = 256 * 1024;

Bytes pattern(std::uint8_t seed) {
    Bytes bytes(FileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + seed + (i >> 12));
    return bytes;
}

// Reads exactly size bytes, as one read(2) the kernel may split; errno as a negative on failure.
struct ReadResult {
    Bytes bytes;
    int error = 0;
};
ReadResult readFile(const std::filesystem::path& file, std::size_t size) {
    ReadResult r;
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    r.bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, r.bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            r.error = n < 0 ? errno : EIO;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    r.bytes.resize(got);
    return r;
}

TEST(StallMount, MirrorsPlainFilesSlowsSlowOnesAndStallsUntilUnmounted) {
    TempDir source;
    // A name that is not UTF-8 passes through as the bytes it is.
    const std::string plain = "n\xe9.jpg";
    source.write(plain, pattern(1));
    source.write("slow.jpg", pattern(2));
    source.write("stalled.jpg", pattern(3));

    auto mount = std::make_unique<StallMount>(
        source.path(), std::vector<std::string>{"--slow=slow.jpg", "--stall=./stalled.jpg"});
    if (!mount->mounted())
        GTEST_SKIP() << mount->whyNot();

    const struct {
        const char* what;
        std::string name;
        std::uint8_t seed;
        Clock::duration atLeast;
    } reads[] = {
        {"plain", plain, 1, 0s},
        // 256 KiB at 0.5 s per 128 KiB, however the kernel splits the read; and again on a
        // second open, so nothing is served from a cache.
        {"slow", "slow.jpg", 2, 900ms},
        {"slow again", "slow.jpg", 2, 900ms},
    };
    for (const auto& row : reads) {
        SCOPED_TRACE(row.what);
        const auto start = Clock::now();
        const ReadResult r = readFile(mount->root() / row.name, FileBytes);
        const auto took = Clock::now() - start;
        EXPECT_EQ(r.error, 0) << std::generic_category().message(r.error);
        EXPECT_TRUE(r.bytes == pattern(row.seed));
        EXPECT_GE(took, row.atLeast);
        EXPECT_LT(took, row.atLeast + 2s);
    }

    // Its size answers at once; its bytes never come.
    EXPECT_EQ(std::filesystem::file_size(mount->root() / "stalled.jpg"), FileBytes);
    std::packaged_task<ReadResult()> stalledRead(
        [file = mount->root() / "stalled.jpg"] { return readFile(file, FileBytes); });
    std::future<ReadResult> stalled = stalledRead.get_future();
    std::thread reader(std::move(stalledRead));
    EXPECT_EQ(stalled.wait_for(1s), std::future_status::timeout);
    // Other files are served meanwhile.
    EXPECT_TRUE(readFile(mount->root() / plain, FileBytes).bytes == pattern(1));

    mount.reset();
    if (stalled.wait_for(10s) != std::future_status::ready) {
        reader.detach();
        FAIL() << "the stalled read outlived its mount";
    }
    reader.join();
    const ReadResult r = stalled.get();
    EXPECT_NE(r.error, 0);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(StallMount, RefusesWhatTheTestGotWrong) {
    TempDir source;
    EXPECT_THROW(StallMount(source.path() / "missing"), std::invalid_argument);
    EXPECT_THROW(StallMount(source.path(), {"--stal=a.jpg"}), std::invalid_argument);
}

} // namespace
} // namespace kvetlor::testing
