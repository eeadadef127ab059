/*
 * Works out where a picture goes in a box and how many device pixels it covers there. PlacePicture
 * does the arithmetic, FitRect calls it with both settings on, and FittedDeviceSize scales the
 * edges FitRect gives. Nothing is kept between calls.
 */
#include "pictures/FitRect.h"

#include <cmath>

namespace kvetlor {

namespace {

// The quotient and the product are kept in long double (a 64-bit significand on x86-64) until
// truncated: rounding them to double first would turn 399.99999999999997 into 400.
int truncated(long double value) {
    return static_cast<int>(value);
}

} // namespace

PictureRect PlacePicture(int w, int h, int cw, int ch, bool center, bool proportional) {
    if (proportional && (w > cw || h > ch) && w > 0 && h > 0) {
        const double aspect = static_cast<double>(w) / static_cast<double>(h);
        const long double a = aspect;
        // Fits one side to the box and refits by the other if that overflows: 1000 × 800 in 500 ×
        // 300 gives 500 × 400, then 375 × 300.
        if (w > h) {
            w = cw;
            h = truncated(static_cast<long double>(cw) / a);
            if (h > ch) {
                h = ch;
                w = truncated(static_cast<long double>(ch) * a);
            }
        } else {
            h = ch;
            w = truncated(static_cast<long double>(ch) * a);
            if (w > cw) {
                w = cw;
                h = truncated(static_cast<long double>(cw) / a);
            }
        }
    }
    PictureRect rect{0, 0, w, h};
    if (center) {
        rect.x = (cw - w) / 2;
        rect.y = (ch - h) / 2;
    }
    return rect;
}

PictureRect FitRect(int w, int h, int cw, int ch) {
    return PlacePicture(w, h, cw, ch, true, true);
}

PixelSize FittedDeviceSize(int w, int h, int cw, int ch, double ratio) {
    const PictureRect r = FitRect(w, h, cw, ch);
    const auto edge = [ratio](int at) { return static_cast<int>(std::lround(at * ratio)); };
    // Edges are rounded, not the width: x 1 and w 3 at ratio 1.5 give 6 - 2 = 4, not 5.
    return {edge(r.x + r.w) - edge(r.x), edge(r.y + r.h) - edge(r.y)};
}

} // namespace kvetlor
