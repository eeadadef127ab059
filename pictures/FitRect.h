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

// A size in pixels.
struct PixelSize {
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Where a w × h picture goes in a cw × ch box that centres it and shrinks it proportionally,
// never enlarging it.
PictureRect FitRect(int w, int h, int cw, int ch);

// The same for any combination of the box's settings: without proportional the picture keeps its
// own size, without centring it sits at the top left corner.
PictureRect PlacePicture(int w, int h, int cw, int ch, bool center, bool proportional);

// The device pixels that FitRect's rectangle covers in a cw × ch box at device pixel ratio
// ratio, rounded as a paint rounds the rectangle's edges: the size a picture is decoded for.
PixelSize FittedDeviceSize(int w, int h, int cw, int ch, double ratio);

} // namespace kvetlor
