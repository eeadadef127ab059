/*
 * Runs tasks on a set of threads fed from two queues, background tasks only when no normal one
 * waits. A task goes from run() to serve(), which notes its id on the thread's seat, so letGo()
 * can find it whether still queued or already running. The queue's lock guards the tasks, counters
 * and seats, but startThread() changes threads_ without it, so letGo(), threadCount() and
 * destruction must not overlap.
 */
#include "pictures/WorkerThreads.h"

#include <algorithm>
#include <malloc.h>

namespace kvetlor {

struct WorkerThreads::Queue {
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<TaskId, std::function<void()>>> tasks;
    // Taken only when tasks is empty.
    std::deque<std::pair<TaskId, std::function<void()>>> background;
    TaskId lastId = 0;
    bool stopping = false;
    // Threads let go of whose task has not returned, and how many may be.
    std::size_t letGoRunning = 0;
    std::size_t letGoBound = 0;
};

// One thread's place in the set, guarded by the queue's lock.
struct WorkerThreads::Seat {
    // 0 while idle; run() hands out ids from 1, so no task is mistaken for an idle seat.
    TaskId running = 0;
    bool leaving = false;
    // Let go of past the bound: kept, but not waited for at the end.
    bool heldUp = false;
};

WorkerThreads::WorkerThreads(std::size_t count, std::size_t letGoBound)
    : queue_(std::make_shared<Queue>()) {
    queue_->letGoBound = letGoBound;
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        startThread();
}

WorkerThreads::~WorkerThreads() {
    // Declared outside the locked block: destroying a task runs the destructors of what it
    // captured, which must not happen under the lock.
    std::deque<std::pair<TaskId, std::function<void()>>> dropped;
    std::deque<std::pair<TaskId, std::function<void()>>> droppedBackground;
    {
        const std::scoped_lock hold(queue_->lock);
        queue_->stopping = true;
        dropped.swap(queue_->tasks);
        droppedBackground.swap(queue_->background);
    }
    queue_->wake.notify_all();
    for (auto& [seat, thread] : threads_) {
        {
            const std::scoped_lock hold(queue_->lock);
            // A thread still stuck here is counted as let go even past the bound, because serve()
            // subtracts one for every leaving seat when its task returns.
            if (seat->heldUp && seat->running != 0) {
                seat->leaving = true;
                ++queue_->letGoRunning;
            }
        }
        if (seat->leaving)
            thread.detach();
        else
            thread.join();
    }
}

void WorkerThreads::startThread() {
    auto seat = std::make_shared<Seat>();
    threads_.emplace_back(seat, std::thread([queue = queue_, seat] { serve(queue, seat); }));
}

WorkerThreads::TaskId WorkerThreads::run(std::function<void()> task, Priority priority) {
    TaskId id = 0;
    {
        const std::scoped_lock hold(queue_->lock);
        id = ++queue_->lastId;
        (priority == Priority::Background ? queue_->background : queue_->tasks)
            .emplace_back(id, std::move(task));
    }
    queue_->wake.notify_one();
    return id;
}

void WorkerThreads::letGo(TaskId task) {
    if (task == 0)
        return;
    // Declared before the lock, so it is destroyed after the unlock, also on the early return.
    std::function<void()> dropped;
    std::unique_lock hold(queue_->lock);
    for (auto* tasks : {&queue_->tasks, &queue_->background}) {
        const auto queued = std::find_if(tasks->begin(), tasks->end(),
                                         [task](const auto& entry) { return entry.first == task; });
        if (queued != tasks->end()) {
            dropped = std::move(queued->second);
            tasks->erase(queued);
            return;
        }
    }
    const auto running = std::find_if(threads_.begin(), threads_.end(), [task](const auto& entry) {
        return entry.first->running == task;
    });
    if (running == threads_.end())
        return;
    // With a bound of 8 and eight already let go, a ninth stuck thread is only marked: it stays in
    // threads_ and gets no replacement.
    if (queue_->letGoRunning >= queue_->letGoBound) {
        running->first->heldUp = true;
        return;
    }
    ++queue_->letGoRunning;
    running->first->leaving = true;
    running->second.detach();
    threads_.erase(running);
    hold.unlock();
    startThread();
}

std::size_t WorkerThreads::threadCount() const {
    return threads_.size();
}

std::size_t WorkerThreads::letGoRunning() const {
    const std::scoped_lock hold(queue_->lock);
    return queue_->letGoRunning;
}

bool WorkerThreads::saturated() const {
    return letGoRunning() >= queue_->letGoBound;
}

void WorkerThreads::serve(const std::shared_ptr<Queue>& queue, const std::shared_ptr<Seat>& seat) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock hold(queue->lock);
            queue->wake.wait(hold, [&] {
                return queue->stopping || !queue->tasks.empty() || !queue->background.empty();
            });
            // Tested before the queues, so stopping wins over work still waiting.
            if (queue->stopping)
                return;
            auto& from = queue->tasks.empty() ? queue->background : queue->tasks;
            seat->running = from.front().first;
            task = std::move(from.front().second);
            from.pop_front();
        }
        task();
        // What the task holds goes before it counts as finished.
        task = nullptr;
        const std::scoped_lock hold(queue->lock);
        seat->running = 0;
        // The task returned after all, so the destructor can join this thread again.
        seat->heldUp = false;
        // A detached thread ends here instead of taking another task; its replacement, if any,
        // already serves the queue.
        if (seat->leaving) {
            --queue->letGoRunning;
            return;
        }
    }
}

// Setting the threshold explicitly, even to glibc's usual starting value of 131072 bytes, switches
// off its automatic growth.
void KeepLargeAllocationsMapped() {
    // Called at the start of main, before any thread of ours exists.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); // NOLINT(concurrency-mt-unsafe)
}

} // namespace kvetlor
