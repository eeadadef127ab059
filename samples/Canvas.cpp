/*
 * Rasterises soft-edged shapes into a float RGB buffer and turns that buffer into 8-bit pixels.
 * Each shape method works out a bounding box and a distance function and hands both to fill, which
 * blends the paint and widens the touched box. Later shapes blend over earlier ones, so the order
 * of drawing shows in the picture. Random and Noise don't touch the canvas; they share only the
 * bit mixer with the grain in toImage.
 */
#include "samples/Canvas.h"

namespace kvetlor::samples {

namespace {

// Each step can be undone, so distinct inputs give distinct outputs, and zero stays zero. Changing
// a constant changes all seeded grain, noise and random numbers.
std::uint64_t mixBits(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The slope is zero at 0 and 1, so noise cells meet without a crease; 0.25 gives 0.15625.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

Canvas::Canvas(int width, int height)
    : width_(width)
    , height_(height)
    , pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

void Canvas::ellipse(Point centre, float rx, float ry, float angle, const Paint& paint) {
    const float reach = std::max(rx, ry);
    // Turning the offset by -angle brings it into the ellipse's own axes, where dividing by the
    // radii is enough.
    const Point cs = Dir(-angle);
    fill(centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach, paint,
         [=](Point p) {
             const Point d = p - centre;
             const float lx = (d.x * cs.x - d.y * cs.y) / rx;
             const float ly = (d.x * cs.y + d.y * cs.x) / ry;
             // Distance estimate of an ellipse: the implicit value over its gradient.
             const float k0 = std::sqrt(lx * lx + ly * ly);
             // For a circle of radius r this reduces to exactly distance minus r. k1 is zero at
             // the centre, where the division is replaced by the depth to the nearest edge.
             const float k1 = std::sqrt(lx * lx / (rx * rx) + ly * ly / (ry * ry));
             return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::min(rx, ry);
         });
}

void Canvas::segment(Point a, Point b, float ra, float rb, const Paint& paint) {
    piece(a, b, ra, rb, paint, true, true);
}

void Canvas::piece(Point a, Point b, float ra, float rb, const Paint& paint, bool startCap,
                   bool endCap) {
    const float reach = std::max(ra, rb);
    const Point ba = b - a;
    // The floor keeps a zero-length piece from dividing by zero; raw is then 0 and a dot of radius
    // ra is drawn.
    const float len2 = std::max(Dot(ba, ba), 1e-6f);
    fill(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::max(a.x, b.x) + reach,
         std::max(a.y, b.y) + reach, paint, [=](Point p) {
             // Position along the piece, 0 at a and 1 at b. The tests below are half-open: exactly
             // 1 is left to the following piece.
             const float raw = Dot(p - a, ba) / len2;
             // Without a cap the piece stops square, so neighbours along a stroke never
             // cover a pixel twice (which would show as beads on soft or translucent strokes).
             if ((raw < 0.0f && !startCap) || (raw >= 1.0f && !endCap))
                 return 1e9f;
             const float t = std::clamp(raw, 0.0f, 1.0f);
             return Length(p - a - ba * t) - (ra + (rb - ra) * t);
         });
}

void Canvas::stroke(const std::vector<Point>& points, float r0, float r1, const Paint& paint) {
    // Also keeps size() - 1 from wrapping on an empty list and steps from being zero.
    if (points.size() < 2)
        return;
    const float steps = static_cast<float>(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The taper follows the point index, not the distance: five points from 4 to 0 get
        // half-widths 4, 3, 2, 1, 0.
        const float t0 = static_cast<float>(i) / steps;
        const float t1 = static_cast<float>(i + 1) / steps;
        piece(points[i], points[i + 1], r0 + (r1 - r0) * t0, r0 + (r1 - r0) * t1, paint, i == 0,
              i + 2 == points.size());
    }
}

void Canvas::blade(Point base, Point tip, float halfWidth, const Paint& paint, int teeth,
                   float round) {
    const Point axis = tip - base;
    const float len = std::max(Length(axis), 1e-3f);
    const Point u = axis * (1.0f / len);
    // Rounder blades are closer to an ellipse; the others are widest below the middle.
    const float ea = 0.5f + 0.25f * (1.0f - round);
    const float eb = 0.5f + 0.55f * (1.0f - round);
    // The curve t^ea * (1-t)^eb is highest at ea / (ea + eb): about 0.42 when round is 0, and 0.5
    // when it is 1. Dividing by its height there makes halfWidth the true maximum.
    const float peak = ea / (ea + eb);
    const float norm = 1.0f / (std::pow(peak, ea) * std::pow(1.0f - peak, eb));
    const auto width = [=](float t) {
        if (t <= 0.0f || t >= 1.0f)
            return 0.0f;
        float w = halfWidth * norm * std::pow(t, ea) * std::pow(1.0f - t, eb);
        if (teeth > 0 && t > 0.35f) {
            // A sawtooth that only narrows the blade, deeper towards the tip. With 10 teeth at t =
            // 0.675, s is 6.75 and the width is scaled by 1 - 0.14 * 0.5 * 0.75 = 0.9475.
            const float s = t * static_cast<float>(teeth);
            w *= 1.0f - 0.14f * ((t - 0.35f) / 0.65f) * (s - std::floor(s));
        }
        return w;
    };
    const float reach = halfWidth + 1.0f;
    fill(std::min(base.x, tip.x) - reach, std::min(base.y, tip.y) - reach,
         std::max(base.x, tip.x) + reach, std::max(base.y, tip.y) + reach, paint, [=](Point p) {
             const Point d = p - base;
             const float along = Dot(d, u);
             const float across = std::abs(d.x * u.y - d.y * u.x);
             const float t = along / len;
             if (t <= 0.0f)
                 return Length(d);
             if (t >= 1.0f)
                 return Length(p - tip);
             const float e = 0.01f;
             // Central difference, in pixels of width per pixel of length. It turns the sideways
             // gap below into an approximate distance to the slanted edge; t - e and t + e may
             // leave 0 to 1, where width returns 0.
             const float slope = (width(t + e) - width(t - e)) / (2.0f * e * len);
             return (across - width(t)) / std::sqrt(1.0f + slope * slope);
         });
}

RawImage Canvas::toImage(std::uint64_t seed, float grain) const {
    RawImage image;
    image.width = width_;
    image.height = height_;
    image.layout = PixelLayout::Rgb;
    image.pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
    const float cx = 0.5f * static_cast<float>(width_);
    const float cy = 0.5f * static_cast<float>(height_);
    // Scales the squared distance so that it is 1 at the corner, where light falls to 0.78.
    const float inv2 = 1.0f / (cx * cx + cy * cy);
    std::uint8_t* out = image.pixels.data();
    std::uint64_t state = mixBits(seed);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Colour& c =
                pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                        static_cast<std::size_t>(x)];
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float light = 1.0f - 0.22f * (dx * dx + dy * dy) * inv2;
            // One step per pixel in row order, so the same seed and size repeat the same grain.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top 24 bits fit a float exactly and give n from -grain/2 up to grain/2. All
            // three channels share n, so grain shifts brightness rather than tint.
            const float n = (static_cast<float>(state >> 40) * (1.0f / 16777216.0f) - 0.5f) * grain;
            for (const float v : {c.r, c.g, c.b})
                *out++ = static_cast<std::uint8_t>(std::clamp(v * light + n, 0.0f, 1.0f) * 255.0f +
                                                   0.5f);
        }
    }
    return image;
}

std::uint64_t Random::next() {
    // The odd increment takes the state through all 2^64 values before it repeats.
    state_ += 0x9E3779B97F4A7C15ULL;
    return mixBits(state_);
}

float Noise::lattice(int x, int y) const {
    // x fills the high half and y the low half, so no two lattice points share a hash input; the
    // 32-bit casts stop negative coordinates from sign-extending across both.
    const std::uint64_t h =
        mixBits(seed_ ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) ^
                static_cast<std::uint32_t>(y));
    return static_cast<float>(h >> 40) * (1.0f / 16777216.0f);
}

float Noise::value(float x, float y) const {
    // Floor, not truncation, keeps cells even below zero: -0.5 lies in cell -1 with fraction 0.5.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = smooth(x - fx);
    const float ty = smooth(y - fy);
    const float a = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * tx;
    const float b = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
}

float Noise::fractal(float x, float y, int octaves) const {
    float sum = 0, amplitude = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += value(x, y) * amplitude;
        total += amplitude;
        amplitude *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    // Dividing by the summed weights (1.75 for three octaves) keeps the range of value. octaves
    // must be at least 1, or this is 0/0.
    return sum / total;
}

} // namespace kvetlor::samples
