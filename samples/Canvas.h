#pragma once

#include "samples/JpegWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvetlor::samples {

struct Colour {
    float r = 0, g = 0, b = 0;
};

constexpr Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Colour Scale(Colour c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}

struct Point {
    float x = 0, y = 0;
};

// A pixel rectangle [x0, x1) × [y0, y1); empty when x0 >= x1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

inline Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
inline Point operator*(Point a, float k) {
    return {a.x * k, a.y * k};
}
inline float Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
inline float Length(Point a) {
    return std::sqrt(Dot(a, a));
}
// The unit vector at angle a (radians, y down, so positive angles turn clockwise on screen).
inline Point Dir(float a) {
    return {std::cos(a), std::sin(a)};
}

// How a shape is laid down: opacity, and the width in pixels over which its edge fades out.
// A soft edge of 1 is plain anti-aliasing; larger values give an out-of-focus look.
struct Paint {
    Colour colour;
    float alpha = 1.0f;
    float soft = 1.0f;
};

// An RGB float canvas. Shapes are given as signed distance functions (negative inside, in
// pixels), so one blending loop gives every shape its anti-aliased or blurred edge.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    Colour& at(int x, int y) {
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }

    // Blends paint over the pixels of the box [x0, x1) × [y0, y1) where sdf reaches.
    template <class Sdf>
    void fill(float x0, float y0, float x1, float y1, const Paint& paint, Sdf sdf) {
        const float pad = paint.soft + 1.0f;
        // Clamped as floats: a shape far outside the picture (or NaN) must not overflow an int.
        const auto clampTo = [](float v, int limit) {
            return v > 0.0f ? static_cast<int>(std::min(v, static_cast<float>(limit))) : 0;
        };
        const int ix0 = clampTo(std::floor(x0 - pad), width_);
        const int iy0 = clampTo(std::floor(y0 - pad), height_);
        const int ix1 = clampTo(std::ceil(x1 + pad), width_);
        const int iy1 = clampTo(std::ceil(y1 + pad), height_);
        const float inv = 1.0f / std::max(paint.soft, 0.5f);
        if (ix0 < ix1 && iy0 < iy1)
            touched_ = touched_.empty()
                           ? Box{ix0, iy0, ix1, iy1}
                           : Box{std::min(touched_.x0, ix0), std::min(touched_.y0, iy0),
                                 std::max(touched_.x1, ix1), std::max(touched_.y1, iy1)};
        for (int y = iy0; y < iy1; ++y) {
            for (int x = ix0; x < ix1; ++x) {
                const float d =
                    sdf(Point{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                const float cover = std::clamp(0.5f - d * inv, 0.0f, 1.0f) * paint.alpha;
                if (cover <= 0.0f)
                    continue;
                Colour& p = at(x, y);
                p = Mix(p, paint.colour, cover);
            }
        }
    }

    void ellipse(Point centre, float rx, float ry, float angle, const Paint& paint);
    void circle(Point centre, float r, const Paint& paint) { ellipse(centre, r, r, 0, paint); }
    // A stroke from a to b whose half-width runs from ra to rb, with round ends.
    void segment(Point a, Point b, float ra, float rb, const Paint& paint);
    // A polyline stroke, its half-width running from r0 at the first point to r1 at the last.
    void stroke(const std::vector<Point>& points, float r0, float r1, const Paint& paint);
    // A leaf blade from base to tip with the given greatest half-width; teeth > 0 serrates the
    // outer half of its edge; round runs from 0 (pointed, widest low) to 1 (elliptic).
    void blade(Point base, Point tip, float halfWidth, const Paint& paint, int teeth = 0,
               float round = 0.0f);

    // The box that shapes have reached since the last call; lets a caller learn where a group
    // of shapes (one inflorescence, say) ended up.
    Box takeTouched() { return std::exchange(touched_, Box{}); }

    // Adds fine per-pixel grain and a light vignette, then quantises to 8-bit RGB.
    RawImage toImage(std::uint64_t seed, float grain) const;

private:
    void piece(Point a, Point b, float ra, float rb, const Paint& paint, bool startCap,
               bool endCap);

    int width_;
    int height_;
    std::vector<Colour> pixels_;
    Box touched_;
};

// Deterministic pseudo-random numbers, the same on every platform (std distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed ^ 0x9E3779B97F4A7C15ULL) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// Smooth value noise in [0, 1], summed over octaves, for textures.
class Noise {
public:
    explicit Noise(std::uint64_t seed)
        : seed_(seed) {}
    float value(float x, float y) const;
    float fractal(float x, float y, int octaves) const;

private:
    float lattice(int x, int y) const;
    std::uint64_t seed_;
};

} // namespace kvetlor::samples
