#include "ui/FormKit.h"

#include "pictures/PictureBox.h"
#include "ui/FormStyle.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWindow>
#include <algorithm>
#include <cassert>
#include <cstring>

namespace kvetlor {

void PlaceControl(QWidget& control, std::span<const ControlPlace> places) {
    const QByteArray name = control.objectName().toLatin1();
    const auto place = std::find_if(places.begin(), places.end(), [&](const ControlPlace& p) {
        return std::strcmp(p.name, name.constData()) == 0;
    });
    assert(place != places.end());
    if (place == places.end())
        return;
    control.move(place->left, place->top);
    if (place->width == AutoSize || place->height == AutoSize)
        control.adjustSize();
    else
        control.resize(place->width, place->height);
}

void SetLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

void AnnounceLabel(QLabel& label, const QString& text, const QString& spoken) {
    // Qt sends the name-change event from setAccessibleName on every call, also when the name
    // stays the same (the same plant's name a round later), and a named label sends none for
    // its text: so each call announces exactly once.
    label.setAccessibleName(spoken.isEmpty() ? text.simplified() : spoken);
    SetLabelText(label, text);
}

void NameControl(QWidget& control, const QString& name, const QString& description) {
    control.setAccessibleName(name);
    control.setAccessibleDescription(description);
}

namespace {

// The window itself takes the focus from control, so that Enter goes to its default button and
// Tab starts again at the first control.
void ReleaseFocus(QWidget& control) {
    QWidget* window = control.window();
    QWidget* focus = window->focusWidget();
    if (focus != nullptr && (focus == &control || control.isAncestorOf(focus)))
        window->setFocus(Qt::OtherFocusReason);
}

} // namespace

void HideControl(QWidget& control) {
    ReleaseFocus(control);
    control.hide();
}

void EnableControl(QWidget& control, bool enabled) {
    if (!enabled)
        ReleaseFocus(control);
    control.setEnabled(enabled);
}

QFont PixelFont(const QString& family, int pixels, bool boldItalic) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    return font;
}

QFont TimesBoldItalic() {
    return PixelFont(QStringLiteral("Times New Roman"), 16, true);
}

void SetColours(QWidget& widget,
                std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles) {
    QPalette colours = widget.palette();
    for (const auto& [role, colour] : roles) {
        colours.setColor(QPalette::Active, role, colour);
        colours.setColor(QPalette::Inactive, role, colour);
        colours.setColor(QPalette::Disabled, role, FormStyle::Disabled(colour));
    }
    widget.setPalette(colours);
}

QIcon MainIcon() {
    QIcon icon(QStringLiteral(":/MAINICON"));
    // The same drawing at the other sizes desktops use, rendered at build time.
    for (const int size : {16, 22, 24, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace {

// A picture box is an image to a screen reader, not an empty panel.
QAccessibleInterface* PictureBoxAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(PictureBox::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

} // namespace

QPoint PlaceInArea(QSize outer, const QRect& area) {
    return {std::max(area.left(), area.left() + (area.width() - outer.width()) / 2),
            std::max(area.top(), area.top() + (area.height() - outer.height()) / 2)};
}

FormWindow::FormWindow(const QString& title, QSize clientSize)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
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
    // Installed once however many windows ask.
    QAccessible::installFactory(PictureBoxAccessible);
}

QSize FormWindow::clientSizeForOuter(QSize outer) const {
    return outer.shrunkBy(frame_);
}

void FormWindow::fixClientSize(QSize size) {
    setFixedSize(size);
    // A resized window keeps its frame where it was.
    placeFrame();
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
    if (visible && !isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        placeFrame();
    QWidget::setVisible(visible);
}

void FormWindow::releaseSize() {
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
    switch (key.key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!(key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            pressDefault(*receiver);
        return true;
    default:
        return false;
    }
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
}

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

namespace {

class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};

} // namespace

ListComboBox::ListComboBox(QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);
    view()->installEventFilter(this);
    // An emptied list (the next question) starts a new search, however soon the next letter.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row < 0)
            typed_.clear();
    });
}

void ListComboBox::setRowHeight(int height) {
    setItemDelegate(new FixedRowDelegate(height, this));
}

bool ListComboBox::typeAhead(const QKeyEvent& event, int& row) {
    const QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const bool extending =
        !typed_.isEmpty() && sinceLastKey_.isValid() && sinceLastKey_.elapsed() < TypeAheadMs;
    // A space only counts inside a search; on its own it keeps its usual meaning.
    if (!extending && text.at(0).isSpace())
        return false;
    typed_ = extending ? typed_ + text : text;
    sinceLastKey_.start();
    row = -1;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(typed_, Qt::CaseInsensitive)) {
            row = i;
            break;
        }
    return true;
}

void ListComboBox::keyPressEvent(QKeyEvent* event) {
    int row = -1;
    if (!typeAhead(*event, row)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (row >= 0)
        setCurrentIndex(row);
    event->accept();
}

bool ListComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        int row = -1;
        if (typeAhead(static_cast<const QKeyEvent&>(*event), row)) {
            if (row >= 0)
                view()->setCurrentIndex(model()->index(row, modelColumn(), rootModelIndex()));
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace kvetlor
