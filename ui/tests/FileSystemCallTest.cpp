// Looks at the file system on threads of their own, bounded however often a stalled one is asked.
#include "ui/FileSystemCall.h"

#include "pictures/tests/Fixtures.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace kvetlor {
namespace {

using namespace std::chrono_literals;

// Every look at a folder that never answers holds a thread; past a few, a look is not made.
TEST(AskFileSystem, CallsThatDoNotReturnHoldAFewThreadsAtMost) {
    testing::Gate stalled;
    // A sanitizer's own helper thread starts with the first thread: not one to count.
    std::thread([] {}).join();
    const testing::StartedThreads started;
    std::atomic<int> calls{0};
    int answered = 0;
    for (int look = 0; look < 50; ++look) {
        const std::optional<bool> answer = AskFileSystem<bool>(
            [&calls, wait = stalled.task()] {
                ++calls;
                wait();
                return true;
            },
            5ms);
        answered += answer.has_value() ? 1 : 0;
    }
    EXPECT_EQ(answered, 0);
    // The bound the user is told of: a stalled share costs this many threads for its looks.
    constexpr int bound = 4;
    EXPECT_EQ(calls, bound)
        << "looks made at a folder that does not answer, each on a thread of its own";
    EXPECT_LE(started.stillRunning(), std::size_t{bound});
    // Once they return, looks are made again.
    stalled.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.stillRunning() == 0; }));
    EXPECT_EQ(AskFileSystem<int>([] { return 7; }), 7);
}

} // namespace
} // namespace kvetlor

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
