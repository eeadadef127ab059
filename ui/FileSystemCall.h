#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kvetlor {

// How long the start waits for one look at a folder (its status, its listing, the settings
// file): as long as a photograph's read may wait.
inline constexpr std::chrono::milliseconds FolderAnswerTimeout{5000};

// Calls of AskFileSystem not returned yet, at most this many at once: each holds a thread for as
// long as the file system does not answer. Past it a look is not made and gives nothing, as one
// that timed out, so a folder that stalls costs a few threads however often it is looked at.
inline constexpr int MaxUnansweredCalls = 4;

// Runs call, which asks the file system something, on a thread of its own and hands its result
// back to this thread by a queued call, running the event loop meanwhile: the windows keep
// answering. Nothing when the call has not returned within limit; its thread is then let go and
// ends whenever the file system answers, unseen. Nothing at once, without a call, while
// MaxUnansweredCalls calls have not returned. Without an application object there is no event
// loop and no window, and the result is waited for plainly.
template <class Result>
std::optional<Result> AskFileSystem(std::function<Result()> call,
                                    std::chrono::milliseconds limit = FolderAnswerTimeout);

namespace detail {

// What the asking thread and the call's thread share: the call's thread may outlive the asking.
template <class Result> struct FileSystemAnswer {
    std::mutex lock;
    std::condition_variable told;
    QEventLoop* waiting = nullptr; // the asking thread's loop while it waits, under lock
    std::optional<Result> result;  // under lock
};

using CallCount = std::shared_ptr<std::atomic<int>>;

// The calls not returned yet: counted for as long as the application object lives (held by a
// child of it), shared with the calls' threads, which may outlive it. Without an application
// object, a count of this call's own.
inline CallCount UnansweredCalls() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return std::make_shared<std::atomic<int>>(0);
    static constexpr const char* name = "kvetlor-unanswered-calls";
    auto* holder = app->findChild<QObject*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (holder == nullptr) {
        holder = new QObject(app);
        holder->setObjectName(QString::fromLatin1(name));
        holder->setProperty("count", QVariant::fromValue(std::make_shared<std::atomic<int>>(0)));
    }
    return holder->property("count").value<CallCount>();
}

} // namespace detail

template <class Result>
std::optional<Result> AskFileSystem(std::function<Result()> call, std::chrono::milliseconds limit) {
    using Answer = detail::FileSystemAnswer<Result>;
    const detail::CallCount unanswered = detail::UnansweredCalls();
    if (unanswered->fetch_add(1) >= MaxUnansweredCalls) {
        unanswered->fetch_sub(1);
        return std::nullopt;
    }
    const auto answer = std::make_shared<Answer>();
    std::optional<QEventLoop> loop;
    if (QCoreApplication::instance() != nullptr)
        answer->waiting = &loop.emplace();
    try {
        std::thread([answer, unanswered, call = std::move(call)] {
            Result result = call();
            unanswered->fetch_sub(1);
            const std::scoped_lock hold(answer->lock);
            answer->result = std::move(result);
            answer->told.notify_all();
            // By name, so that Qt alone makes the queued call: its event queue synchronises the two
            // threads where ThreadSanitizer, which Qt is not built with, can see it.
            if (answer->waiting != nullptr)
                QMetaObject::invokeMethod(answer->waiting, "quit", Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: as a call that never answers.
        unanswered->fetch_sub(1);
        return std::nullopt;
    }

    if (!loop) {
        std::unique_lock hold(answer->lock);
        answer->told.wait_for(hold, limit, [&] { return answer->result.has_value(); });
        return std::move(answer->result);
    }
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &*loop, &QEventLoop::quit);
    timeout.start(limit);
    loop->exec();
    const std::scoped_lock hold(answer->lock);
    answer->waiting = nullptr;
    return std::move(answer->result);
}

} // namespace kvetlor
