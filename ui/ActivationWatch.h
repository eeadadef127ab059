#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace kvetlor {

// Reports when the keyboard focus passes into a window from its origin window, or reaches it for
// the first time. Focus that leaves for another program and comes back does not count; focus
// that passes through one of our modal boxes counts as coming from where it was before the box.
class ActivationWatch : public QObject {
    Q_OBJECT

public:
    explicit ActivationWatch(QWidget& window);
    void setOrigin(QWidget* origin) { origin_ = origin; }

signals:
    void activated();

private:
    void focusWindowChanged(QWindow* now);

    QWidget& window_;
    QPointer<QWidget> origin_;
    QPointer<QWindow> previous_;
    bool first_ = true;
};

} // namespace kvetlor
