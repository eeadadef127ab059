#pragma once

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace kvetlor {
class GuideWindow;
}

// The window behaviours the quiz relies on that a plain Qt window lacks: dialog-like Enter and
// Escape, a fixed border, a place kept across showings, and the focus falling back to the window.
namespace kvetlor {

// Hiding or disabling the control that holds its window's focus hands the focus to the window
// itself, not to the next control, so that Enter then presses the default button.
void HideControl(QWidget& control);
void EnableControl(QWidget& control, bool enabled);

// Where a window of outer size outer goes in area (the screen less its panels): centred, but
// never above or left of it, so the title bar stays on the screen also when the window is larger.
QPoint PlaceInArea(QSize outer, const QRect& area);

// A top-level window with a fixed single border and only the system menu, minimise and close in
// its title bar, centred on the screen before its first showing. Enter presses the push button
// that has the focus, otherwise the button defaultButton() names; with Shift, Ctrl or Alt held it
// presses nothing. Escape closes nothing, unless keyAction() takes it. F1 shows the teachers'
// guide. A window with an owner stays above it and goes with it.
class FormWindow : public QWidget {
public:
    FormWindow(const QString& title, QSize clientSize, QWidget* owner = nullptr);

    void setVisible(bool visible) override;

protected:
    // The button Enter presses when no push button has the focus; null when there is none.
    virtual QAbstractButton* defaultButton() const = 0;
    // A window's own use of Enter, Space or Escape (key) on receiver, before the rules above;
    // true when it took the key. By default it takes none.
    virtual bool keyAction(QWidget& receiver, int key);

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

    void showGuide();

    QPointer<GuideWindow> guide_;
    bool shownOnce_ = false;
    // The frame's top-left corner, kept across showings and changes of size.
    QPoint place_;
    QMargins frame_;
};

} // namespace kvetlor
