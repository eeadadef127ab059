// Looks at the file system on threads of their own, bounded however often a stalled one is asked.
#include "ui/FileSystemCall.h"

#include "pictures/tests/Fixtures.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace kvetlor {
namespace {

using namespace std::chrono_literals;

// How long a stalled call is held before the test lets it return: far past the 5 s that a look at
// a folder is given, with room for a loaded machine, and far short of ctest's limit, so that an
// AskFileSystem that never gives up fails with a message instead of hanging.
constexpr auto Deadline = 25s;

// Opens gate at Deadline, unless it is gone by then.
class OpenAtDeadline {
public:
    explicit OpenAtDeadline(testing::Gate& gate)
        : thread_([this, &gate] {
            std::unique_lock hold(lock_);
            if (!ended_.wait_for(hold, Deadline, [this] { return over_; }))
                gate.open();
        }) {}
    ~OpenAtDeadline() {
        {
            const std::scoped_lock hold(lock_);
            over_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    OpenAtDeadline(const OpenAtDeadline&) = delete;
    OpenAtDeadline& operator=(const OpenAtDeadline&) = delete;

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread thread_;
};

// An application object for one test: the calls' count lives as long as it does.
struct Application {
    int argc = 1;
    char name[8] = "kvetlor";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

// Where the asking is done: the windows' thread with its event loop, or the command line's,
// before there is an application object.
enum class Asker { EventLoop, NoApplication };

const char* Named(Asker asker) {
    return asker == Asker::EventLoop ? "EventLoop" : "NoApplication";
}
void PrintTo(Asker asker, std::ostream* out) {
    *out << Named(asker);
}

class AskFileSystemFrom : public ::testing::TestWithParam<Asker> {
protected:
    AskFileSystemFrom() {
        if (GetParam() == Asker::EventLoop)
            app_.emplace();
    }

private:
    std::optional<Application> app_;
};

// A look that never returns is given up on with no answer, after the 5 s the README promises a
// folder that does not answer: not never, and no sooner than Qt's timers allow (up to 5 % early).
TEST_P(AskFileSystemFrom, GivesUpOnACallThatNeverReturnsAfterFiveSeconds) {
    testing::Gate stalled;
    const OpenAtDeadline deadline(stalled);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<bool> answer = AskFileSystem<bool>([wait = stalled.task()] {
        wait();
        return true;
    });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(answer.has_value())
        << "AskFileSystem did not give up on a call that never returns: it waited "
        << waited.count()
        << " ms, until the test let the call return, where the README promises 5 s";
    EXPECT_GE(waited, 4500ms) << "AskFileSystem gave up on a folder after " << waited.count()
                              << " ms, not the 5 s that the README promises";
}

INSTANTIATE_TEST_SUITE_P(, AskFileSystemFrom,
                         ::testing::Values(Asker::EventLoop, Asker::NoApplication),
                         [](const ::testing::TestParamInfo<Asker>& asked) {
                             return Named(asked.param);
                         });

// Every look at a folder that never answers holds a thread; past a few, a look is not made.
TEST(AskFileSystem, CallsThatDoNotReturnHoldAFewThreadsAtMost) {
    const Application app;
    testing::Gate stalled;
    const OpenAtDeadline deadline(stalled);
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
    EXPECT_EQ(answered, 0) << "AskFileSystem did not give up on calls that never return";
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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
