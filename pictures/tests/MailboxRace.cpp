// A value handed from a worker thread to this one through a Mailbox, as the preparer hands back
// what its workers decode: "ordered" writes it only before posting it, "raced" writes it again
// after, a data race on purpose. Run under ThreadSanitizer with the suppressions of the
// thread-sanitized stage, the first must come out clean and the second must be reported: the
// suppressions, which let Qt's own allocations through, are to hide no access of ours that Qt's
// event loop reaches.
//
// The posted call is delivered here without the event loop: the loop's wake-up of a waiting
// thread orders the two threads for the sanitizer, but only when this thread happened to be
// waiting, which would leave the outcome to chance.
#include "pictures/Mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

namespace {

struct Value {
    int written = 0;
};

class Receiver : public QObject {
    Q_OBJECT

public:
    std::shared_ptr<kvetlor::Mailbox<std::shared_ptr<Value>>> box =
        std::make_shared<kvetlor::Mailbox<std::shared_ptr<Value>>>(this, "readHandedOver");
    // What was written, 0 until it is handed over.
    int seen = 0;

    Q_INVOKABLE void readHandedOver() {
        if (const auto value = box->take())
            seen = (*value)->written;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "ordered" && mode != "raced") {
        std::fprintf(stderr, "usage: %s ordered|raced\n", argv[0]);
        return 2;
    }
    const bool raced = mode == "raced";
    Receiver receiver;
    std::atomic<bool> posted{false};
    std::thread worker([box = receiver.box, raced, &posted] {
        const auto value = std::make_shared<Value>();
        value->written = 1;
        box->post(value);
        if (raced)
            value->written = 2;
        // Relaxed: it lets this thread go on, and orders nothing for the sanitizer.
        posted.store(true, std::memory_order_relaxed);
    });
    while (!posted.load(std::memory_order_relaxed))
        std::this_thread::yield();
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    worker.join();
    receiver.box->cut();
    if (receiver.seen == 0) {
        std::fprintf(stderr, "nothing was handed over\n");
        return 1;
    }
    return 0;
}

#include "MailboxRace.moc"
