#include "ui/tests/RecordingDisplay.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace kvetlor::testing {

void RecordingDisplay::behaveModal(std::function<bool()> dismissWhen,
                                   std::chrono::milliseconds limit) {
    modal_ = true;
    dismissWhen_ = std::move(dismissWhen);
    limit_ = limit;
}

QStringList RecordingDisplay::texts() const {
    QStringList all;
    for (const Box& box : boxes_)
        all << box.text;
    return all;
}

void RecordingDisplay::present(const QString& title, const QString& text) {
    ++open_;
    deepest_ = std::max(deepest_, open_);
    boxes_.push_back({title, text, false});
    if (log_ == Log::Shown)
        qInfo("error box %d deep: %s", open_, qPrintable(text));
    if (modal_)
        stayOpen(boxes_.size() - 1);
    --open_;
}

void RecordingDisplay::stayOpen(std::size_t index) {
    // As QMessageBox::exec() does: a loop of its own, which delivers whatever was posted and
    // whatever the workers post meanwhile. A real box posts events of its own as it shows, which
    // wakes the loop for those already queued; entered from a queued call, a loop without one
    // would sleep on them until something new was posted.
    QEventLoop loop;
    QMetaObject::invokeMethod(
        &loop, [] {}, Qt::QueuedConnection);
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (dismissWhen_())
            loop.quit();
    });
    check.start();
    bool overdue = false;
    QTimer::singleShot(limit_, &loop, [&] {
        overdue = true;
        loop.quit();
    });
    loop.exec();
    // Boxes opened meanwhile may have moved the record.
    boxes_[index].overdue = overdue;
}

} // namespace kvetlor::testing
