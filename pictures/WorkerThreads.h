#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kvetlor {

// A few threads that live as long as their owner and run the tasks handed to them in turn.
// Threads started and ended for every photograph leave the allocator one arena each, fragmented
// by full-size images; a fixed set keeps the memory a long lesson holds flat. Plain std::mutex
// and condition_variable, so ThreadSanitizer sees every hand-over.
class WorkerThreads {
public:
    explicit WorkerThreads(std::size_t count);
    // Tasks still queued are dropped; the running ones finish first.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void run(std::function<void()> task);

private:
    void serve(std::stop_token stop);

    std::mutex lock_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    // Last: joined before the queue they read goes.
    std::vector<std::jthread> threads_;
};

} // namespace kvetlor
