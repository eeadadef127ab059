#include "pictures/WorkerThreads.h"

#include <utility>

namespace kvetlor {

WorkerThreads::WorkerThreads(std::size_t count) {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        threads_.emplace_back([this](std::stop_token stop) { serve(std::move(stop)); });
}

WorkerThreads::~WorkerThreads() {
    for (std::jthread& thread : threads_)
        thread.request_stop();
    threads_.clear();
}

void WorkerThreads::run(std::function<void()> task) {
    {
        const std::scoped_lock hold(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerThreads::serve(std::stop_token stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock hold(lock_);
            if (!wake_.wait(hold, stop, [this] { return !tasks_.empty(); }))
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace kvetlor
