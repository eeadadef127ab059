#pragma once

#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <unordered_map>

class QLabel;
class QScreen;
class QWidget;

// A window's fixed layout shrunk as a whole where the screen is too small for it: the controls'
// places and sizes, the fonts (all pixel-sized) and the photographs' boxes, by one factor.
namespace kvetlor {

// Below this the texts could no longer be read; a window needing less is left larger than the
// screen, with its title bar kept on it.
inline constexpr double MinFitScale = 0.5;

// The factor for a window whose client area is client in the designer's pixels and whose frame
// the window system draws around it: 1 where client and frame fit area, else the largest factor
// at which both axes fit, never below MinFitScale.
double FitScale(QSize client, QMargins frame, QSize area);

// A length of the designer's pixels at scale. Rounded down, so that a scaled window or font is
// never larger than its share.
int Scaled(int pixels, double scale);
QSize Scaled(QSize size, double scale);
// A control's rectangle at scale, by its edges, so that controls that meet still meet.
QRect Scaled(const QRect& rect, double scale);
// The pixel size design takes at scale: the largest at which its lines are no taller and its
// text no wider than the designer's at scale (hinting rounds a small font's metrics up), so that
// a text that fits its control as designed fits it scaled too.
int ScaledFontPixels(const QFont& design, double scale);

// The area of screen a window must fit in, in Qt's pixels: its free area, less the pixel each way
// that Qt's rounding of the area's and the frame's edges can add at a scale other than 1.
QRect FitArea(const QScreen& screen);

// Whether the screen is one a user looks at: Qt's offscreen platform reports a stand-in screen
// of 800 × 600 that nothing is fitted to.
bool RealScreen();

// A label that sizes itself to its text: fitted again when its font is scaled.
void MarkSizedToText(QLabel& label);

// The layout of one window at a scale. The designer's places and fonts are taken from the
// controls when the window is first scaled; a place or font the window's own code has changed
// since it was last scaled is left as the code set it.
class LayoutScale {
public:
    double scale() const { return scale_; }
    // Scales window's controls (not its own size) from the designer's layout.
    void apply(QWidget& window, double scale);

private:
    struct Placed {
        QPointer<QWidget> widget;
        QRect design;
        QRect placed;
        // A font of its own, pixel-sized; none when the control inherits its parent's.
        QFont designFont;
        int placedFont = 0;
        // A label's margin around its text.
        int designMargin = 0;
    };
    void visit(QWidget& widget, QWidget& window);
    void scaleFont(QWidget& widget, Placed& record);
    void place(QWidget& widget, Placed& record);

    Placed& record(QWidget& widget);

    double scale_ = 1.0;
    std::unordered_map<const QWidget*, Placed> records_;
};

} // namespace kvetlor
