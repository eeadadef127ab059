#pragma once

#include "ui/ScreenFit.h"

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
// its title bar, centred on the screen before its first showing. Where the window with its frame
// would not fit the screen's free area, its whole layout is shrunk by one factor until it does
// (see LayoutScale); where it fits, nothing is changed. Enter presses the push button
// that has the focus, otherwise the button defaultButton() names; with Shift, Ctrl or Alt held it
// presses nothing. Escape closes nothing, unless keyAction() takes it. F1 shows the teachers'
// guide. A window with an owner stays above it and goes with it.
class FormWindow : public QWidget {
public:
    FormWindow(const QString& title, QSize clientSize, QWidget* owner = nullptr);

    void setVisible(bool visible) override;

    // The factor the window's layout is shown at: 1 unless the screen is too small for it.
    double layoutScale() const { return layout_.scale(); }

protected:
    // The button Enter presses when no push button has the focus; null when there is none.
    virtual QAbstractButton* defaultButton() const = 0;
    // A window's own use of Enter, Space or Escape (key) on receiver, before the rules above;
    // true when it took the key. By default it takes none.
    virtual bool keyAction(QWidget& receiver, int key);

    // Client size for a window whose outer size is outer, frame taken as last reported.
    QSize clientSizeForOuter(QSize outer) const;
    // Fixes the client size, in the designer's pixels: shown at the layout's scale.
    void fixClientSize(QSize size);
    void releaseSize();
    // Fits the layout to the screen now, before the window is shown, for what is sized by its
    // boxes (the photographs are decoded for them); the window is fitted again on each showing.
    void fitToScreen();
    // A length of the designer's pixels at the layout's scale.
    int scaled(int pixels) const { return Scaled(pixels, layoutScale()); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressDefault(QWidget& receiver);
    void noteFrame();
    void placeFrame();
    // The frame to fit by: this window's once reported, else another shown window's.
    QMargins expectedFrame() const;

    void showGuide();

    QPointer<GuideWindow> guide_;
    bool shownOnce_ = false;
    // The frame's top-left corner, kept across showings and changes of size.
    QPoint place_;
    QMargins frame_;
    bool frameKnown_ = false;
    // The client size fixed, in the designer's pixels; empty while the size is free.
    QSize designSize_;
    LayoutScale layout_;
};

// The layout scale of the window widget is in; 1 outside a FormWindow.
double LayoutScaleOf(const QWidget& widget);

} // namespace kvetlor
