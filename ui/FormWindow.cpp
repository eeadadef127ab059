#include "ui/FormWindow.h"

#include "ui/Accessibility.h"
#include "ui/FormStyle.h"
#include "ui/GuideWindow.h"
#include "ui/Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace kvetlor {

namespace {

// The window itself takes the focus from control, so that Enter goes to its default button and
// Tab starts again at the first control.
void ReleaseFocus(QWidget& control) {
    QWidget* window = control.window();
    QWidget* focus = window->focusWidget();
    if (focus != nullptr && (focus == &control || control.isAncestorOf(focus)))
        window->setFocus(Qt::OtherFocusReason);
}

// Until a window of the program has been framed by the window system, a frame as most draw
// one: a title bar and thin borders.
constexpr QMargins GuessedFrame{4, 32, 4, 4};

// place moved the least so that a window of outer size outer lies inside area, where it can.
QPoint PullInto(QPoint place, QSize outer, const QRect& area) {
    const int x = std::min(place.x(), area.left() + area.width() - outer.width());
    const int y = std::min(place.y(), area.top() + area.height() - outer.height());
    return {std::max(area.left(), x), std::max(area.top(), y)};
}

} // namespace

double LayoutScaleOf(const QWidget& widget) {
    const auto* form = dynamic_cast<const FormWindow*>(widget.window());
    return form != nullptr ? form->layoutScale() : 1.0;
}

void HideControl(QWidget& control) {
    ReleaseFocus(control);
    control.hide();
}

void EnableControl(QWidget& control, bool enabled) {
    if (!enabled)
        ReleaseFocus(control);
    control.setEnabled(enabled);
}

QPoint PlaceInArea(QSize outer, const QRect& area) {
    return {std::max(area.left(), area.left() + (area.width() - outer.width()) / 2),
            std::max(area.top(), area.top() + (area.height() - outer.height()) / 2)};
}

FormWindow::FormWindow(const QString& title, QSize clientSize, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint) {
    FormStyle::Install();
    setWindowTitle(title);
    setWindowIcon(MainIcon());
    fixClientSize(clientSize);
    SetColours(*this, {{QPalette::Window, Orange}});
    setAutoFillBackground(true);
    // Before the first showing; later showings keep wherever the window was left.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        place_ = PlaceInArea(clientSize, screen->availableGeometry());
    placeFrame();
    qApp->installEventFilter(this);
    InstallAccessibleRoles();
}

QSize FormWindow::clientSizeForOuter(QSize outer) const {
    return outer.shrunkBy(frame_);
}

void FormWindow::fixClientSize(QSize size) {
    designSize_ = size;
    if (isVisible() || layout_.scale() != 1.0)
        fitToScreen();
    else
        setFixedSize(size);
    // A resized window keeps its frame where it was.
    placeFrame();
}

void FormWindow::fitToScreen() {
    if (designSize_.isEmpty())
        return;
    const QScreen* shownOn = screen();
    if (RealScreen() && shownOn != nullptr) {
        const QRect area = FitArea(*shownOn);
        const QMargins frame = expectedFrame();
        const double scale = FitScale(designSize_, frame, area.size());
        if (scale != layout_.scale()) {
            layout_.apply(*this, scale);
            // Centred as it now is, before its first showing; afterwards kept where it was, as
            // far as the screen allows.
            const QSize outer = Scaled(designSize_, scale).grownBy(frame);
            place_ = shownOnce_ ? PullInto(place_, outer, area) : PlaceInArea(outer, area);
        }
    }
    setFixedSize(Scaled(designSize_, layout_.scale()));
}

QMargins FormWindow::expectedFrame() const {
    if (frameKnown_)
        return frame_;
    // The program's windows all have the same border and title bar.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (const auto* other = dynamic_cast<const FormWindow*>(top);
            other != nullptr && other->frameKnown_)
            return other->frame_;
    return GuessedFrame;
}

// By the frame's corner, which also tells the window system to keep the frame there (north-west
// gravity): a plain move takes the client area's corner once Qt has lost track of the frame,
// as it does each time the window is hidden, and the window would creep by the title bar's
// height.
void FormWindow::placeFrame() {
    if (QWindow* handle = windowHandle())
        handle->setFramePosition(place_);
    else
        move(place_);
}

void FormWindow::setVisible(bool visible) {
    // A window shown again comes back where its frame was, whatever Qt last took for its
    // client position; a maximised one is placed by the window system.
    if (visible && !isVisible() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // The screen may have changed since, or another window told the frame.
        fitToScreen();
        placeFrame();
    }
    QWidget::setVisible(visible);
}

void FormWindow::releaseSize() {
    designSize_ = QSize();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver == nullptr || receiver->window() != this)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool plain =
        !(key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    switch (key.key()) {
    case Qt::Key_Space:
        return plain && keyAction(*receiver, key.key());
    case Qt::Key_Escape:
        keyAction(*receiver, key.key());
        return true;
    case Qt::Key_F1:
        showGuide();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain && !keyAction(*receiver, key.key()))
            pressDefault(*receiver);
        return true;
    default:
        return false;
    }
}

bool FormWindow::keyAction(QWidget& /*receiver*/, int /*key*/) {
    return false;
}

void FormWindow::showGuide() {
    if (guide_ == nullptr)
        guide_ = new GuideWindow(this);
    guide_->show();
    guide_->raise();
    guide_->activateWindow();
}

void FormWindow::pressDefault(QWidget& receiver) {
    QAbstractButton* button = qobject_cast<QPushButton*>(&receiver);
    if (button == nullptr)
        button = defaultButton();
    // A default button in a hidden panel never reacts.
    if (button != nullptr && button->isVisible() && button->isEnabled())
        button->click();
}

void FormWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The first showing puts the focus on the first control in tab order that can take it.
    if (focusWidget() == nullptr)
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
}

void FormWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    noteFrame();
    // Where the user or the window system put the frame, once the frame is known; a maximised
    // or minimised window leaves its place as it was.
    if (isVisible() && windowState() == Qt::WindowNoState && frameGeometry() != geometry())
        place_ = frameGeometry().topLeft();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    noteFrame();
}

void FormWindow::noteFrame() {
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    frame_ = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                      outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Until the window system has framed it, Qt reports no frame.
    if (outer == inner)
        return;
    frameKnown_ = true;
    // Framed otherwise than the fit assumed: fitted again, once this event is over.
    const QScreen* shownOn = screen();
    if (RealScreen() && shownOn != nullptr && !designSize_.isEmpty() &&
        FitScale(designSize_, frame_, FitArea(*shownOn).size()) != layout_.scale())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible() || designSize_.isEmpty() ||
                    (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                    return;
                fitToScreen();
                placeFrame();
            },
            Qt::QueuedConnection);
}

} // namespace kvetlor
