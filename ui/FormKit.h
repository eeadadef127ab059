#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

class QAbstractButton;
class QLabel;
class QWindow;

// The window behaviours the quiz relies on that Qt widgets do not have as they stand: dialog-like
// Enter and Escape on a plain window, activation only from the other window of ours, the focus
// falling back to the window itself, self-sizing labels and a selection-only list with type-ahead.
namespace kvetlor {

inline constexpr QColor Orange{255, 168, 0};

// A label sizes itself to its text when its width and height are AutoSize.
inline constexpr int AutoSize = -1;

// Where a control sits in its parent's coordinates.
struct ControlPlace {
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

// Creates a W owned by parent, named name and placed as places says for that name.
template <class W>
W* MakeControl(QWidget& parent, std::string_view name, std::span<const ControlPlace> places);

void PlaceControl(QWidget& control, std::span<const ControlPlace> places);

// Sets a label's text and fits the label to it.
void SetLabelText(QLabel& label, const QString& text);

// As SetLabelText, for a label a screen reader must read out when it changes: its accessible
// name becomes spoken (by default the text without the spaces that only lay it out), and each
// call is announced by one name-change event, also when the name stays the same.
void AnnounceLabel(QLabel& label, const QString& text, const QString& spoken = {});

// Gives a control the accessible name (and description) a screen reader reads for it.
void NameControl(QWidget& control, const QString& name, const QString& description = {});

// Hiding or disabling the control that holds its window's focus hands the focus to the window
// itself, not to the next control, so that Enter then presses the default button.
void HideControl(QWidget& control);
void EnableControl(QWidget& control, bool enabled);

// A font by family name at a pixel size, optionally bold italic.
QFont PixelFont(const QString& family, int pixels, bool boldItalic);
QFont TimesBoldItalic();

// Sets the given colour roles of widget's palette, dulled while the widget is disabled; the
// others stay inherited.
void SetColours(QWidget& widget,
                std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles);
// The program's icon, MAINICON.
QIcon MainIcon();

// Where a window of outer size outer goes in area (the screen less its panels): centred, but
// never above or left of it, so the title bar stays on the screen also when the window is larger.
QPoint PlaceInArea(QSize outer, const QRect& area);

// A top-level window with a fixed single border and only the system menu, minimise and close in
// its title bar, centred on the screen before its first showing. Enter presses the push button
// that has the focus, otherwise the button defaultButton() names; with Shift, Ctrl or Alt held it
// presses nothing. Escape closes nothing.
class FormWindow : public QWidget {
public:
    FormWindow(const QString& title, QSize clientSize);

    void setVisible(bool visible) override;

protected:
    // The button Enter presses when no push button has the focus; null when there is none.
    virtual QAbstractButton* defaultButton() const = 0;

    // Client size for a window whose outer size is outer, frame taken as last reported.
    QSize clientSizeForOuter(QSize outer) const;
    void fixClientSize(QSize size);
    void releaseSize();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressDefault(QWidget& receiver);
    void noteFrame();
    void placeFrame();

    bool shownOnce_ = false;
    // The frame's top-left corner, kept across showings and changes of size.
    QPoint place_;
    QMargins frame_;
};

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

// A drop-down list that only selects. Typed letters select the first entry that begins with them,
// case ignored; letters less than TypeAheadMs apart extend the search. Works on the open list too.
class ListComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int TypeAheadMs = 500;

    explicit ListComboBox(QWidget* parent = nullptr);
    void setRowHeight(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row the typed text leads to, or -1; false when the key is no part of a search.
    bool typeAhead(const QKeyEvent& event, int& row);

    QString typed_;
    QElapsedTimer sinceLastKey_;
};

template <class W>
W* MakeControl(QWidget& parent, std::string_view name, std::span<const ControlPlace> places) {
    auto* control = new W(&parent);
    control->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    PlaceControl(*control, places);
    return control;
}

} // namespace kvetlor
