#pragma once

#include "ui/ErrorDisplay.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace kvetlor::testing {

// The tests' error display: every box is recorded and, unless silent, written to the test log.
// By default a box is dismissed the moment it is shown. Made modal, it stays open like the
// program's message box, running the event loop inside report() until it is dismissed, so that
// whatever arrives meanwhile arrives while a box is open.
class RecordingDisplay final : public ErrorDisplay {
public:
    enum class Log { Shown, Silent };

    struct Box {
        QString title;
        QString text;
        // Closed by the modal bound rather than by dismissWhen().
        bool overdue = false;
    };

    explicit RecordingDisplay(Log log = Log::Shown)
        : log_(log) {}

    // From now on each box stays open until dismissWhen() holds, and at most for limit.
    void behaveModal(std::function<bool()> dismissWhen, std::chrono::milliseconds limit);

    const std::vector<Box>& boxes() const { return boxes_; }
    std::size_t count() const { return boxes_.size(); }
    bool empty() const { return boxes_.empty(); }
    QStringList texts() const;
    // Boxes open now, and the most that were open at once.
    int open() const { return open_; }
    int deepest() const { return deepest_; }

protected:
    void present(const QString& title, const QString& text) override;

private:
    // Runs the event loop until box index is dismissed.
    void stayOpen(std::size_t index);

    Log log_;
    std::vector<Box> boxes_;
    bool modal_ = false;
    std::function<bool()> dismissWhen_;
    std::chrono::milliseconds limit_{0};
    int open_ = 0;
    int deepest_ = 0;
};

} // namespace kvetlor::testing
