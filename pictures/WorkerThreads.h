#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kvetlor {

// A few threads that live as long as their owner and run the tasks handed to them in turn.
// Threads started and ended for every photograph leave the allocator one arena each, fragmented
// by full-size images; a fixed set keeps the memory a long lesson holds flat. A thread held up by
// a task that cannot finish (a read the file system never answers) is let go and replaced, so
// that it neither holds up the others nor the end of the program. Threads let go of that have
// not returned are bounded: past the bound a held-up thread keeps its place, and the owner
// refuses new work that could stall too (saturated()), so a share that stops answering costs a
// fixed number of threads however many files are asked of it. Plain std::mutex and
// condition_variable, so ThreadSanitizer sees every hand-over.
class WorkerThreads {
public:
    using TaskId = std::uint64_t;

    // At most letGoBound threads let go of are left running at once.
    explicit WorkerThreads(std::size_t count, std::size_t letGoBound = DefaultLetGoBound);
    // Tasks still queued are dropped; the running ones finish first, except those let go of.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Background work waits while any other is queued, so that it never holds up a photograph
    // asked for after it.
    enum class Priority { Normal, Background };

    TaskId run(std::function<void()> task, Priority priority = Priority::Normal);
    // A task not yet started is dropped. A running one keeps its thread, which leaves the set
    // when the task returns (if it ever does) and is neither waited for nor counted: a new thread
    // takes its place, unless as many as the bound are let go of already: then the task keeps
    // its thread in the set. A finished task: nothing.
    void letGo(TaskId task);
    // Threads serving the queue, those let go of not counted.
    std::size_t threadCount() const;
    // Threads let go of whose tasks have not returned yet.
    std::size_t letGoRunning() const;
    // As many threads let go of as the bound allows: work that may wait on the file system is
    // better refused than queued behind them.
    bool saturated() const;

    // Two questions' worth of photographs on a share that stopped answering.
    static constexpr std::size_t DefaultLetGoBound = 8;

private:
    struct Queue;
    struct Seat;
    void startThread();
    static void serve(const std::shared_ptr<Queue>& queue, const std::shared_ptr<Seat>& seat);

    // Shared with the threads, so that one let go of can finish after this object is gone.
    std::shared_ptr<Queue> queue_;
    std::vector<std::pair<std::shared_ptr<Seat>, std::thread>> threads_;
};

// File bytes and libjpeg's buffers are allocated on the workers and freed on other threads. glibc
// raises its mapping threshold to the largest block freed, after which such blocks come from the
// workers' arenas and fragment them: a lesson's memory would creep up by megabytes. A fixed
// threshold keeps large blocks mapped, so each goes back to the system when freed. It holds for
// the whole process: call it once, at the start of main().
void KeepLargeAllocationsMapped();

} // namespace kvetlor
