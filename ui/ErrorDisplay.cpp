/*
 * Words an error's title and text and passes them to present, the one step a subclass supplies.
 */
#include "ui/ErrorDisplay.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace kvetlor {

QString ApplicationTitle(const QString& programFile) {
    QString name = QFileInfo(programFile).fileName();
    // Cut at the first full stop, not the last: "quiz.v2.exe" gives "Quiz" only if its first
    // letter was already a capital, as that letter's case is kept.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) {
    // The comparison is by character code: ")" is 41, below the full stop's 46, but "?" is 63 and
    // gets one added.
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + QLatin1Char('.');
}

void ErrorDisplay::report(const QString& message) {
    present(ApplicationTitle(QCoreApplication::applicationFilePath()), ErrorBoxText(message));
}

void MessageBoxDisplay::present(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace kvetlor
