#include "ui/ActivationWatch.h"

#include <QGuiApplication>
#include <QWindow>

namespace kvetlor {

ActivationWatch::ActivationWatch(QWidget& window)
    : QObject(&window)
    , window_(window) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationWatch::focusWindowChanged);
}

void ActivationWatch::focusWindowChanged(QWindow* now) {
    // Null while another program has the focus: coming back from there is no activation.
    if (now == nullptr)
        return;
    if (now == window_.windowHandle()) {
        const bool fromOrigin = origin_ && previous_ && previous_ == origin_->windowHandle();
        if (first_ || fromOrigin) {
            first_ = false;
            emit activated();
        }
    } else if (now->modality() != Qt::NonModal &&
               now != (origin_ ? origin_->windowHandle() : nullptr)) {
        // One of our modal boxes (an error box) can take the focus on its way from the origin to
        // the window; the focus then still comes from where it was before the box.
        return;
    }
    previous_ = now;
}

} // namespace kvetlor
