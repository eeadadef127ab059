#pragma once

namespace kvetlor {

// A rectangle in a picture box's client coordinates.
struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// Where a w × h picture goes in a cw × ch box that centres it and shrinks it proportionally,
// never enlarging it.
PictureRect FitRect(int w, int h, int cw, int ch);

// The same for any combination of the box's settings: without proportional the picture keeps its
// own size, without centring it sits at the top left corner.
PictureRect PlacePicture(int w, int h, int cw, int ch, bool center, bool proportional);

} // namespace kvetlor
