#pragma once

#include <QString>

namespace kvetlor {

// The application's title: the program file's name without its folder, cut at its first full
// stop, every character after the first in lower case ("QUIZ.EXE" gives "Quiz").
QString ApplicationTitle(const QString& programFile);

// The error box's text: the message, with a full stop added unless it is empty or its last
// character's code is at or below the full stop's (". ", ")", "!", "," and "-" take none).
QString ErrorBoxText(const QString& message);

// Where the user is told of a failure. The program shows a modal box; tests record instead.
class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;

    // Shows message, titled with the running program's title, and returns once it is dismissed.
    void report(const QString& message);

protected:
    virtual void present(const QString& title, const QString& text) = 0;
};

// A modal box with the stop icon and one "OK" button.
class MessageBoxDisplay final : public ErrorDisplay {
protected:
    void present(const QString& title, const QString& text) override;
};

} // namespace kvetlor
