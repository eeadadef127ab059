#pragma once

#include <QMetaObject>
#include <QObject>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kvetlor {

// How values made on worker threads reach an object on its own thread, which may be gone by
// the time a worker is done: each value is parked here and the receiver called by name, queued,
// once for each, to take it. Qt's event queue orders the two threads with futexes that
// ThreadSanitizer, which Qt is not built with, cannot see; the lock both sides take here is one it
// sees, so what a worker wrote before posting is known to be written before the receiver reads
// it. Neither side holds the lock for more than a move and a post, so the receiver never waits
// on work. A call queued by name is made by Qt alone: no memory of ours rides in Qt's queue.
template <class T> class Mailbox {
public:
    // method: an invokable of receiver's without arguments, that calls take().
    Mailbox(QObject* receiver, const char* method)
        : receiver_(receiver)
        , method_(method) {}
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // On a worker: nothing once cut.
    void post(T value) {
        const std::scoped_lock hold(lock_);
        if (receiver_ == nullptr)
            return;
        parked_.push_back(std::move(value));
        bool queued = false;
        try {
            queued = QMetaObject::invokeMethod(receiver_, method_, Qt::QueuedConnection);
        } catch (...) {
            parked_.pop_back();
            throw;
        }
        // No call would ever take it, and the next would take it in place of its own.
        if (!queued)
            parked_.pop_back();
    }
    // On a worker: the receiver's method called queued, with nothing parked (what it looks at is
    // ordered by atomics of its own); nothing once cut.
    void tell(const char* method) {
        const std::scoped_lock hold(lock_);
        if (receiver_ != nullptr)
            QMetaObject::invokeMethod(receiver_, method, Qt::QueuedConnection);
    }
    // On the receiver's thread, in its method: the value posted for this call, the oldest parked.
    std::optional<T> take() {
        const std::scoped_lock hold(lock_);
        if (parked_.empty())
            return std::nullopt;
        std::optional<T> value(std::move(parked_.front()));
        parked_.pop_front();
        return value;
    }
    // By the receiver as it goes: what is still parked goes with it, on its thread.
    void cut() {
        std::deque<T> left;
        const std::scoped_lock hold(lock_);
        receiver_ = nullptr;
        left.swap(parked_);
    }

private:
    std::mutex lock_;
    QObject* receiver_;
    const char* method_;
    std::deque<T> parked_;
};

} // namespace kvetlor
