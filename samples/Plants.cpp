/*
 * Paints an artificial photograph of one of the catalogue's plants and reports which part of it
 * holds the subject. DrawPlant picks a row of Looks by item number and gives it, a canvas and a
 * seed to a Painter, which runs one of three scenes: whole plant, flower close-up or leaf detail.
 * A scene paints from back to front, since later shapes cover earlier ones: background, then stems
 * and leaves, then heads. The drawing methods share one random generator, so adding or removing a
 * draw changes what follows for the same seed. The canvas's touched box is taken and dropped just
 * before the subject is painted and taken again afterwards, which yields the subject's box.
 */
#include "samples/Plants.h"

#include "samples/Canvas.h"

#include <array>
#include <numbers>

namespace kvetlor::samples {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Up = -Pi / 2; // screen y grows downwards

// Selects the branch in Painter::head. headExtent needs a matching height when a new shape is far
// from its default of 2.2 r, or close-ups are framed wrongly. AxilCluster also has its own
// placement in wholePlant and flowersClose.
enum class Head {
    Globe,         // clover head
    Cylinder,      // elongated clover head
    Umbel,         // crown of pea flowers on one point
    LooseCluster,  // few large flowers on a short axis
    Spike,         // long slender raceme of tiny flowers
    ConicalSpike,  // dense cone, broad below
    OneSidedSpike, // arching raceme, all flowers hanging to one side
    ShortCluster,  // short dense oblong cluster
    AxilCluster,   // a few flowers close to the stem
    PairedWoolly,  // two heads with woolly calyces
    Ring,          // a ring of a few flowers
};

// How the second colour of a plant shows.
enum class Accent { None, Wings, Stripes, Buds, LowerFlorets, Calyx };

// Selects the branch in Painter::leaf. Trifoliate also changes the framing in leafDetail, where
// the long stalk starts below the picture.
enum class Leaf { Trifoliate, Pinnate, PairWithTendril, FiveLeaflets };

// Read by wholePlant alone; close-ups draw their own short stems whatever the value.
enum class Stem { Upright, Zigzag, Creeping, TallBranched };

// A value other than None adds pods to the leaf detail. Kidney also changes the whole plant, where
// it replaces the heads with even index.
enum class Pods {
    None,
    Flat,
    BirdsFoot,
    Kidney, // small black kidney-shaped pods packed in a ball where a head has faded
};

// Details that a plant has or lacks.
enum Mark : unsigned {
    // Each mark is a bit of its own, so a row can join several with |; a further one would take
    // the next power of two, 256.
    PaleMark = 1,      // a pale V on each leaflet
    Toothed = 2,       // serrated leaflets
    // Tested for Pinnate leaves, where the tendril takes the place of the end leaflet.
    // PairWithTendril draws its tendril without looking at this bit.
    Tendril = 4,       // a pinnate leaf ending in a tendril
    BigEndLeaflet = 8, // the end leaflet of a pinnate leaf largest
    OnLeafPair = 16,   // heads sit right on a pair of leaves
    Mucro = 32,        // a tiny point at the tip of each leaflet
    LongMidStalk = 64, // the middle leaflet on a stalk of its own, longer than a toothed one's
    FewFlowers = 128,  // heads of few, larger florets, loosely set
};

// One row of Looks. The rows are filled by position, so adding or moving a field means changing
// the rows in step. Colour channels run from 0 to 1.
struct PlantLook {
    Colour petal;
    Colour accent;
    // Says where accent is painted. With None the accent colour of the row has no effect on its
    // flowers; the PairedWoolly head reads accent directly, without testing this field.
    Accent accentUse;
    Head head;
    // Scales the head radius in wholePlant. Close-ups ignore it and size the head to the picture,
    // so a plant with 0.34 still fills its flower picture.
    float headSize; // 1 is an ordinary clover head
    // A target for wholePlant. Upright plants get at most three main stems and reach the number
    // with side stalks; a TallBranched plant gets one top and six branches from its geometry,
    // which is the 7 in its rows.
    int heads;      // inflorescences on the whole plant
    Leaf leaf;
    int pairs;      // leaflet pairs of a pinnate leaf
    // Halved by Painter::leaf to get the half width that leaflet expects: a leaflet 100 long with
    // 0.45 has a half width of 22.5.
    float narrow;   // leaflet width over length
    float round;    // 0 pointed leaflets, 1 elliptic
    unsigned marks; // Mark bits
    Stem stem;
    Pods pods;
    // Base green of stems, leaflets and calyces, darkened or lightened where it is used.
    Colour foliage;
};

// Also mixed into petal colours to make their highlights.
constexpr Colour White{0.97f, 0.96f, 0.95f};
// Clouds lean blue, as they do under a blue sky, and never pass for white petals.
constexpr Colour CloudWhite{0.90f, 0.93f, 0.98f};
constexpr Colour Clover{0.25f, 0.47f, 0.18f};
constexpr Colour BlueGreen{0.26f, 0.45f, 0.30f};
constexpr Colour Grass{0.33f, 0.52f, 0.20f};

// The traits of the eighteen items, in catalogue order; leaflet pairs count for pinnate leaves
// only. Kept one item to a row, two lines each, for reading across.
// clang-format off
constexpr std::array<PlantLook, ItemCount> Looks{{
    // 0 pink and white crown of 10-20 flowers; pinnate, many small leaflets
    {{0.93f, 0.50f, 0.70f}, White, Accent::Wings, Head::Umbel, 1.1f, 3,
     Leaf::Pinnate, 8, 0.42f, 0.7f, 0, Stem::Upright, Pods::None, BlueGreen},
    // 1 pink to red-purple globe sitting on a leaf pair; three leaflets with a pale V
    {{0.84f, 0.28f, 0.52f}, {0.96f, 0.74f, 0.86f}, Accent::None, Head::Globe, 1.15f, 3,
     Leaf::Trifoliate, 0, 0.45f, 0.6f, PaleMark | OnLeafPair, Stem::Upright, Pods::None, Clover},
    // 2 bright yellow loose cluster on a long stalk; narrow leaflet pair and a tendril
    {{0.99f, 0.84f, 0.06f}, {0.93f, 0.70f, 0.04f}, Accent::None, Head::LooseCluster, 1.1f, 3,
     Leaf::PairWithTendril, 1, 0.17f, 0.2f, Tendril, Stem::Upright, Pods::Flat, Grass},
    // 3 deep red-purple cylindrical head; three narrow leaflets
    {{0.64f, 0.05f, 0.23f}, {0.80f, 0.20f, 0.38f}, Accent::None, Head::Cylinder, 1.0f, 2,
     Leaf::Trifoliate, 0, 0.22f, 0.1f, 0, Stem::Upright, Pods::None, Clover},
    // 4 few-flowered pale yellow heads, brown as they fade; middle leaflet on a longer stalk
    {{0.97f, 0.93f, 0.55f}, {0.55f, 0.38f, 0.17f}, Accent::LowerFlorets, Head::Globe, 0.5f, 6,
     Leaf::Trifoliate, 0, 0.55f, 0.8f, Toothed | LongMidStalk | FewFlowers, Stem::Upright,
     Pods::None, Grass},
    // 5 white globe on a long stalk from a creeping stem; rounded leaflets with a pale mark
    {{0.98f, 0.97f, 0.94f}, {0.78f, 0.64f, 0.56f}, Accent::LowerFlorets, Head::Globe, 1.0f, 3,
     Leaf::Trifoliate, 0, 0.85f, 1.0f, PaleMark, Stem::Creeping, Pods::None, Clover},
    // 6 yellow long slender spikes; toothed leaflets on a tall branched plant
    {{0.97f, 0.86f, 0.18f}, {0.75f, 0.80f, 0.30f}, Accent::None, Head::Spike, 0.8f, 7,
     Leaf::Trifoliate, 0, 0.38f, 0.3f, Toothed, Stem::TallBranched, Pods::None, BlueGreen},
    // 7 yellow paired heads with woolly calyces; pinnate, end leaflet largest
    {{0.98f, 0.80f, 0.14f}, {0.92f, 0.90f, 0.80f}, Accent::Calyx, Head::PairedWoolly, 0.9f, 2,
     Leaf::Pinnate, 2, 0.38f, 0.5f, BigEndLeaflet, Stem::Upright, Pods::None, BlueGreen},
    // 8 yellow ring of 3-7 flowers, red-tinged buds; five leaflets
    {{1.00f, 0.70f, 0.02f}, {0.86f, 0.24f, 0.07f}, Accent::Buds, Head::Ring, 1.0f, 4,
     Leaf::FiveLeaflets, 0, 0.5f, 0.4f, 0, Stem::Upright, Pods::BirdsFoot, Grass},
    // 9 pink conical spike with darker stripes; pinnate, many leaflets
    {{0.97f, 0.60f, 0.70f}, {0.70f, 0.14f, 0.36f}, Accent::Stripes, Head::ConicalSpike, 1.0f, 3,
     Leaf::Pinnate, 7, 0.32f, 0.3f, 0, Stem::Upright, Pods::None, BlueGreen},
    // 10 violet to blue short dense clusters; narrow leaflets toothed at the tip
    {{0.50f, 0.36f, 0.82f}, {0.34f, 0.22f, 0.62f}, Accent::Wings, Head::ShortCluster, 0.9f, 5,
     Leaf::Trifoliate, 0, 0.32f, 0.2f, Toothed, Stem::Upright, Pods::None, BlueGreen},
    // 11 tiny yellow dense round heads, then black kidney-shaped pods; leaflets with a tiny point
    {{0.97f, 0.84f, 0.05f}, {0.80f, 0.70f, 0.05f}, Accent::None, Head::Globe, 0.34f, 8,
     Leaf::Trifoliate, 0, 0.7f, 0.8f, Toothed | Mucro, Stem::Upright, Pods::Kidney, Grass},
    // 12 pink-purple round head on a zigzag stem; three narrow leaflets
    {{0.76f, 0.30f, 0.68f}, {0.90f, 0.60f, 0.84f}, Accent::None, Head::Globe, 1.0f, 2,
     Leaf::Trifoliate, 0, 0.26f, 0.2f, 0, Stem::Zigzag, Pods::None, Clover},
    // 13 pale pink and white globe; three leaflets without a mark
    {{0.99f, 0.97f, 0.97f}, {0.96f, 0.60f, 0.72f}, Accent::LowerFlorets, Head::Globe, 0.95f, 3,
     Leaf::Trifoliate, 0, 0.5f, 0.5f, Toothed, Stem::Upright, Pods::None, Grass},
    // 14 white long slender spikes; toothed leaflets on a tall plant
    {{0.98f, 0.98f, 0.96f}, {0.80f, 0.85f, 0.70f}, Accent::None, Head::Spike, 0.8f, 7,
     Leaf::Trifoliate, 0, 0.36f, 0.3f, Toothed, Stem::TallBranched, Pods::None, BlueGreen},
    // 15 dull purple short clusters close to the stem; pinnate with a tendril
    {{0.52f, 0.30f, 0.54f}, {0.38f, 0.22f, 0.44f}, Accent::Wings, Head::AxilCluster, 1.0f, 3,
     Leaf::Pinnate, 6, 0.45f, 0.6f, Tendril, Stem::Upright, Pods::None, Clover},
    // 16 blue-violet long one-sided spikes; pinnate, many narrow leaflets, a tendril
    {{0.40f, 0.36f, 0.88f}, {0.30f, 0.26f, 0.72f}, Accent::Wings, Head::OneSidedSpike, 0.9f, 4,
     Leaf::Pinnate, 10, 0.2f, 0.2f, Tendril, Stem::Upright, Pods::None, Grass},
    // 17 yellow short dense clusters; three narrow leaflets
    {{0.98f, 0.80f, 0.10f}, {0.85f, 0.62f, 0.06f}, Accent::None, Head::ShortCluster, 0.75f, 5,
     Leaf::Trifoliate, 0, 0.28f, 0.2f, 0, Stem::Upright, Pods::None, Grass},
}};
// clang-format on

// A local frame: a along the main direction, b across it.
struct Frame {
    // along and across are unit vectors at right angles when made by FrameAt, so the arguments of
    // at are distances in pixels.
    Point origin;
    Point along;
    Point across;
    Point at(float a, float b) const { return origin + along * a + across * b; }
};

// across is along turned by a quarter: angle 0 gives along (1, 0) and across (0, 1), which points
// down the screen, while Up gives an across that points right.
Frame FrameAt(Point origin, float angle) {
    const Point d = Dir(angle);
    return {origin, d, {-d.y, d.x}};
}

// The frame with its across vector turned to the screen's upper side.
Frame UprightFrame(Point origin, float angle) {
    Frame f = FrameAt(origin, angle);
    // across.y equals the x of along, so the flip happens for directions leaning right. A flower
    // pointing right is thereby mirrored instead of hanging upside down. The frame then changes
    // handedness, so code must not assume that across is along plus a quarter turn.
    if (f.across.y > 0)
        f.across = f.across * -1.0f;
    return f;
}

// The result lies between -Pi and Pi. Subtracting or averaging two such angles is meaningful as
// long as they don't lie on either side of that seam.
float AngleOf(Point d) {
    return std::atan2(d.y, d.x);
}

// Samples a quadratic Bézier curve into steps + 1 points, the ends being a and b themselves. The
// curve is pulled towards control without reaching it: halfway it is a/4 + control/2 + b/4. steps
// must be at least 1, as it is a divisor. Callers index the result, so its length matters to them.
std::vector<Point> Curve(Point a, Point control, Point b, int steps) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float s = 1.0f - t;
        points.push_back(a * (s * s) + control * (2 * s * t) + b * (t * t));
    }
    return points;
}

// Draws one picture; all sizes scale with the picture's shorter side.
class Painter {
public:
    // Keeps references to the canvas and the look, so both must outlive the painter. The noise
    // gets a seed derived from the picture's, which keeps texture and random draws repeatable yet
    // separately seeded. k_ is 1 for a shorter side of 1000 pixels; an 800 by 600 picture gives
    // 0.6.
    Painter(Canvas& canvas, const PlantLook& look, std::uint64_t seed)
        : c_(canvas)
        , look_(look)
        , rnd_(seed)
        , noise_(seed * 31 + 7)
        , k_(static_cast<float>(std::min(canvas.width(), canvas.height())) / 1000.0f) {}

    void wholePlant();
    void flowersClose();
    void leafDetail();
    // Set by the scene methods and empty before one has run. It bounds a flower head or the leaf
    // detail, in the canvas's pixels.
    Box subject() const { return subject_; }

private:
    float W() const { return static_cast<float>(c_.width()); }
    float H() const { return static_cast<float>(c_.height()); }
    // Copies soft_ at the moment of the call, so changing soft_ affects the shapes painted from
    // then on. The meadow and grass code builds its Paint values directly and is not affected.
    Paint paint(Colour colour, float alpha = 1.0f) const { return {colour, alpha, soft_}; }
    bool has(Mark mark) const { return (look_.marks & mark) != 0; }
    // Brightens or darkens the three channels by one shared factor, so the hue holds unless a
    // channel is cut off at 1. An amount of 0.1 gives factors between 0.9 and 1.1. It takes one
    // random number per call.
    Colour vary(Colour c, float amount) {
        const float f = 1.0f + rnd_.range(-amount, amount);
        return {std::min(c.r * f, 1.0f), std::min(c.g * f, 1.0f), std::min(c.b * f, 1.0f)};
    }

    void meadow(float horizon);
    void blurredMeadow(bool sky);
    void grassBlades(int count, float blur, float minHeight, float maxHeight);

    void stem(const std::vector<Point>& points, float r0, float r1);
    void leaflet(Point base, Point tip, float halfWidth);
    void tendril(Point start, float angle, float length);
    void leaf(Point attach, float angle, float size);
    void pods(Point attach, float size);
    void kidneyPods(Point centre, float r);

    void head(Point base, float angle, float r);
    void floretField(const Frame& f, float rx, float ry, float r);
    void pea(Point base, float angle, float size, bool bud = false);
    float headExtent() const;
    void closeHead(Point base, float r);

    Canvas& c_;
    const PlantLook& look_;
    // One sequence for the whole picture: the order of draws is part of the result for a given
    // seed.
    Random rnd_;
    Noise noise_;
    // Pixels per thousandth of the shorter side. Sizes written as a number times k_ look alike at
    // different resolutions.
    float k_;
    // Edge softness handed to paint. flowersClose raises it for the out-of-focus head and must set
    // it back to 1 before drawing the sharp one.
    float soft_ = 1.0f;
    Box subject_;
};

// Fills the entire canvas, so it has to run before the plant. horizon is a height in pixels from
// the top; above it lies sky, below it ground.
void Painter::meadow(float horizon) {
    const Colour skyTop{0.30f, 0.52f, 0.86f};
    const Colour skyLow{0.76f, 0.85f, 0.95f};
    const Colour far{0.52f, 0.63f, 0.34f};
    const Colour nearGreen{0.18f, 0.34f, 0.10f};
    const Colour hay{0.70f, 0.68f, 0.32f};
    const int h = static_cast<int>(horizon);
    // One unit of noise spans 90 thousandths of the shorter side, so clouds and grass texture keep
    // their relative size when the resolution changes.
    const float scale = 1.0f / (k_ * 90.0f);
    for (int y = 0; y < c_.height(); ++y) {
        const float fy = static_cast<float>(y);
        for (int x = 0; x < c_.width(); ++x) {
            const float fx = static_cast<float>(x);
            Colour col;
            if (y < h) {
                // The max keeps the division valid when the horizon is at the top edge.
                col = Mix(skyTop, skyLow, fy / std::max(horizon, 1.0f));
                const float cloud = noise_.fractal(fx * scale * 0.35f, fy * scale * 0.9f, 4);
                // Noise up to 0.52 leaves clear sky. A value of 0.7 gives (0.7 - 0.52) * 3 = 0.54
                // of cloud, and from about 0.8 the cap of 0.85 lets some blue through.
                col = Mix(col, CloudWhite, std::clamp((cloud - 0.52f) * 3.0f, 0.0f, 0.85f));
            } else {
                // Depth on the ground, about 0 at the horizon and close to 1 at the bottom edge;
                // it steers colour, texture scale and contrast below.
                const float t = (fy - horizon) / std::max(H() - horizon, 1.0f);
                // Texture laid on the ground plane, so it shrinks towards the horizon.
                const float z = 1.08f / (t + 0.08f);
                // z falls from 1.08 / 0.08 = 13.5 at the horizon to 1 at the bottom, so the noise
                // is squeezed in the distance. Measuring x from the middle of the picture makes
                // the texture converge there instead of at the left edge.
                const float n = noise_.fractal((fx - 0.5f * W()) * scale * 1.2f * z,
                                               z * (H() - horizon) * scale * 1.2f, 4);
                // The shift by 40 reads another stretch of the noise, so the hay patches don't
                // follow the fine texture.
                const float m = noise_.fractal(fx * scale * 0.25f + 40.0f, fy * scale * 0.8f, 2);
                col = Mix(far, nearGreen, t);
                col = Mix(col, hay, std::clamp(m - 0.4f, 0.0f, 0.45f));
                // Contrast grows towards the viewer: n at 1 brightens by 25% at the horizon and by
                // 60% at the bottom, n at 0 darkens by as much, and 0.5 changes nothing.
                col = Scale(col, 1.0f + (0.25f + 0.35f * t) * (n - 0.5f) * 2.0f);
            }
            c_.at(x, y) = col;
        }
    }
    // A tree line on the horizon, softened by distance.
    for (float x = -40 * k_; x < W() + 40 * k_; x += rnd_.range(18, 40) * k_) {
        // Circles sit with their centres 0.35 r above the horizon, so their lower parts overlap
        // the ground and hide the hard edge between sky and grass. The row begins and ends outside
        // the picture to leave no gap at the sides.
        const float r = rnd_.range(20, 55) * k_;
        c_.circle({x, horizon - r * 0.35f}, r,
                  {vary({0.20f, 0.32f, 0.16f}, 0.15f), 1.0f, 1.0f + 4.0f * k_});
    }
    // Distant flowers of the meadow, larger nearer.
    const std::array<Colour, 4> dots{White, Colour{0.96f, 0.86f, 0.22f},
                                     Colour{0.88f, 0.55f, 0.72f}, Colour{0.62f, 0.50f, 0.85f}};
    for (int i = 0; i < 260; ++i) {
        const float t = rnd_.unit();
        // Squaring t crowds the flowers towards the horizon, as distance would: t = 0.5 lands a
        // quarter of the way down the ground.
        const Point p{rnd_.range(0, W()), horizon + t * t * (H() - horizon)};
        const float depth = (p.y - horizon) / std::max(H() - horizon, 1.0f);
        // The radius runs from 1 k_ at the horizon to 7 k_ at the bottom edge, and the softness
        // grows with it.
        c_.circle(p, (1.0f + 6.0f * depth) * k_,
                  {dots[static_cast<std::size_t>(rnd_.below(4))], 0.85f, 1.0f + 2.0f * depth * k_});
    }
}

// Background for the close-ups: broad patches of light and dark green, optionally with sky above,
// then light spots and blurred grass. Like meadow it overwrites the canvas, so it comes first.
void Painter::blurredMeadow(bool sky) {
    const Colour dark{0.12f, 0.26f, 0.08f};
    const Colour light{0.52f, 0.66f, 0.28f};
    const Colour skyColour{0.62f, 0.76f, 0.93f};
    const float scale = 1.0f / (k_ * 320.0f);
    // Without sky no random number is drawn here and the -1 goes unread.
    const float edge = sky ? H() * rnd_.range(0.18f, 0.3f) : -1.0f;
    for (int y = 0; y < c_.height(); ++y) {
        const float fy = static_cast<float>(y);
        for (int x = 0; x < c_.width(); ++x) {
            const float fx = static_cast<float>(x);
            const float n = noise_.fractal(fx * scale, fy * scale, 3);
            // Stretches the contrast of the noise: values below 0.1875 become plain dark, above
            // 0.8125 plain light.
            Colour col = Mix(dark, light, std::clamp(n * 1.6f - 0.3f, 0.0f, 1.0f));
            if (sky) {
                // Noise read along a fixed row gives a wavy border that depends on x alone.
                // Colours then blend over 60 k_ pixels below it, so no sharp line betrays the
                // background.
                const float wave = edge + (noise_.value(fx * scale * 2.0f, 3.0f) - 0.5f) * 120 * k_;
                col = Mix(skyColour, col, std::clamp((fy - wave) / (60 * k_), 0.0f, 1.0f));
            }
            c_.at(x, y) = col;
        }
    }
    // Out-of-focus light spots and flowers.
    for (int i = 0; i < 26; ++i) {
        const float r = rnd_.range(15, 80) * k_;
        // The second draw happens when the first reaches 0.7, giving about 70% light green, 15%
        // white and 15% yellow spots.
        const Colour col = rnd_.unit() < 0.7f   ? Colour{0.70f, 0.80f, 0.45f}
                           : rnd_.unit() < 0.5f ? White
                                                : Colour{0.95f, 0.85f, 0.35f};
        c_.circle({rnd_.range(0, W()), rnd_.range(0, H())}, r,
                  {col, rnd_.range(0.15f, 0.45f), r * 0.35f + 2});
    }
    // Painted last so that the blurred blades run over the light spots and tie them into the
    // background.
    grassBlades(40, 14 * k_, 0.3f, 0.9f);
}

// Heights are fractions of the picture's height. blur is added to a softness of 1, so 0 gives
// sharp blades for the whole plant scene.
void Painter::grassBlades(int count, float blur, float minHeight, float maxHeight) {
    for (int i = 0; i < count; ++i) {
        const float x = rnd_.range(-0.05f, 1.05f) * W();
        const float height = rnd_.range(minHeight, maxHeight) * H();
        const float lean = rnd_.range(-0.35f, 0.35f) * height;
        // Roots lie just below the bottom edge, and x reaches 5% beyond both sides, so no blade
        // starts visibly inside the picture.
        const Point base{x, H() + 5 * k_};
        const Point tip{x + lean, H() - height};
        // At 60% of the height the control point has a tenth of the lean, so a blade rises nearly
        // straight and bends near its tip.
        const Point control{x + lean * 0.1f, H() - height * 0.6f};
        const Colour col = vary(
            rnd_.unit() < 0.5f ? Colour{0.24f, 0.42f, 0.12f} : Colour{0.45f, 0.60f, 0.22f}, 0.2f);
        c_.stroke(Curve(base, control, tip, 10), rnd_.range(2.5f, 5.0f) * k_, 0.6f * k_,
                  {col, 1.0f, 1.0f + blur});
    }
}

// Strokes the path twice: a wider dark one, then the green on top, which leaves a rim of 1.2 k_.
// r0 is the radius at the first point and r1 at the last. Leaf stalks use it too.
void Painter::stem(const std::vector<Point>& points, float r0, float r1) {
    const Colour green = Scale(look_.foliage, 1.1f);
    c_.stroke(points, r0 + 1.2f * k_, r1 + 1.2f * k_, paint(Scale(green, 0.55f)));
    c_.stroke(points, r0, r1, paint(green));
}

// Layers one leaflet from dark outline to body, lit half, veins and marks, so the order of calls
// matters. halfWidth is half of the full breadth. The PairedWoolly head also uses it for its
// bracts, which therefore follow the plant's marks.
void Painter::leaflet(Point base, Point tip, float halfWidth) {
    // A fresh shade per leaflet keeps overlapping ones apart.
    const Colour green = vary(look_.foliage, 0.1f);
    const int teeth = has(Toothed) ? 9 : 0;
    const Point axis = tip - base;
    const Frame f = FrameAt(base, AngleOf(axis));
    const float len = Length(axis);
    // The outline is the same blade grown by 1.5 k_ at both ends and at the sides, with equal
    // teeth and rounding so that its edge follows the body.
    c_.blade(base - f.along * (1.5f * k_), tip + f.along * (1.5f * k_), halfWidth + 1.5f * k_,
             paint(Scale(green, 0.5f)), teeth, look_.round);
    c_.blade(base, tip, halfWidth, paint(green), teeth, look_.round);
    // A lit half, the midrib and a few veins.
    c_.blade(base + f.across * (halfWidth * 0.25f), tip, halfWidth * 0.6f,
             paint(Mix(green, {0.75f, 0.85f, 0.45f}, 0.18f), 0.6f), teeth, look_.round);
    const Colour vein = Mix(green, {0.85f, 0.92f, 0.65f}, 0.45f);
    // The lower bound keeps the midrib visible on very narrow leaflets.
    const float r = std::max(0.6f * k_, halfWidth * 0.05f);
    c_.segment(base, f.at(len * 0.9f, 0), r, r * 0.3f, paint(vein, 0.8f));
    // Gives four pairs of veins, at 0.25, 0.41, 0.57 and 0.73 of the length. They slant forward by
    // 0.12, so the last ends at 0.85, short of the tip.
    for (float t = 0.25f; t < 0.8f; t += 0.16f)
        for (const float side : {-1.0f, 1.0f})
            c_.segment(f.at(len * t, 0), f.at(len * (t + 0.12f), side * halfWidth * 0.7f), r * 0.5f,
                       r * 0.3f, paint(vein, 0.45f));
    if (has(Mucro))
        c_.segment(tip, tip + f.along * (len * 0.07f + 1.5f * k_), r * 1.6f, r * 0.5f,
                   paint(Scale(green, 0.55f)));
    // Two strokes start on the midrib at 0.32 of the length and open towards the tip, ending at
    // 0.55 and 65% of the half width. They come after the veins so the mark lies over them.
    if (has(PaleMark)) {
        const Colour pale{0.80f, 0.88f, 0.70f};
        for (const float side : {-1.0f, 1.0f})
            c_.segment(f.at(len * 0.32f, 0), f.at(len * 0.55f, side * halfWidth * 0.65f),
                       halfWidth * 0.08f, halfWidth * 0.05f, paint(pale, 0.55f));
    }
}

// Walks 36 equal steps while turning to one randomly chosen side, so length is measured along the
// coil and not from end to end.
void Painter::tendril(Point start, float angle, float length) {
    std::vector<Point> points{start};
    const float turn = rnd_.unit() < 0.5f ? -1.0f : 1.0f;
    const int steps = 36;
    const float step = length / steps;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        // The cubic term is tiny at first and reaches half a radian at the last step, so the
        // tendril leaves the leaf almost straight and then curls. The turns add up to about 5.8
        // radians, nearly a full circle.
        angle += turn * 0.03f + turn * 0.5f * t * t * t;
        points.push_back(points.back() + Dir(angle) * step);
    }
    c_.stroke(points, 1.6f * k_ + length * 0.006f, 0.6f * k_, paint(Scale(look_.foliage, 1.1f)));
}

// Draws a leaf growing from attach in the direction angle. size is a scale for stalk and leaflets,
// not a strict bound: the trifoliate middle leaflet can end slightly beyond it.
void Painter::leaf(Point attach, float angle, float size) {
    // Takes a direction and length instead of a tip; hw is the half width.
    const auto spread = [&](Point at, float a, float len, float hw) {
        leaflet(at, at + Dir(a) * len, hw);
    };
    const float stalkR = std::max(1.0f * k_, size * 0.012f);
    switch (look_.leaf) {
    case Leaf::Trifoliate: {
        const Point end = attach + Dir(angle) * (size * 0.45f);
        stem({attach, end}, stalkR, stalkR * 0.8f);
        const float len = size * 0.5f;
        const float hw = len * look_.narrow * 0.5f;
        // The side leaflets stand 60 degrees off the stalk and go first, so the middle one covers
        // their bases.
        spread(end, angle - 1.05f, len * 0.92f, hw);
        spread(end, angle + 1.05f, len * 0.92f, hw);
        // Toothed (pinnately trifoliate) leaves carry the middle leaflet on a short stalk.
        const float midStalk = has(LongMidStalk) ? 0.32f : has(Toothed) ? 0.15f : 0.0f;
        // With size 200 the leaflets are 100 long, and the middle one starts 32 pixels further out
        // for LongMidStalk, 15 for Toothed, otherwise 0. LongMidStalk wins when both bits are set.
        const Point mid = end + Dir(angle) * (len * midStalk);
        if (midStalk > 0)
            stem({end, mid}, stalkR * 0.7f, stalkR * 0.6f);
        spread(mid, angle, len, hw);
        break;
    }
    case Leaf::Pinnate: {
        const Point end = attach + Dir(angle) * size;
        const Point control = attach + Dir(angle + 0.15f) * (size * 0.5f);
        // 12 steps give 13 points; the index computed from t below depends on this number.
        const std::vector<Point> rachis = Curve(attach, control, end, 12);
        stem(rachis, stalkR, stalkR * 0.6f);
        const int n = look_.pairs;
        // More pairs mean shorter leaflets, within limits: 2 pairs give 1.5 / 5 = 0.3 of the size,
        // 7 give 0.15, and 10 would give 0.115 but are held at 0.14.
        const float len = size * std::clamp(1.5f / static_cast<float>(n + 3), 0.14f, 0.3f);
        for (int i = 0; i < n; ++i) {
            // Spreads the pairs from 0.18 to 0.90 of the midline, leaving a bare stalk below. The
            // max avoids dividing by zero for a single pair, which then sits at 0.18. Times 12
            // this indexes points 2 to 10.
            const float t =
                0.18f + 0.72f * static_cast<float>(i) / static_cast<float>(std::max(n - 1, 1));
            const Point at = rachis[static_cast<std::size_t>(t * 12.0f)];
            // Leaflets shrink towards the tip, from about 95% to 78% of len.
            const float l = len * (1.0f - 0.25f * t);
            for (const float side : {-1.0f, 1.0f})
                spread(at, angle + side * 1.15f, l, l * look_.narrow * 0.5f);
        }
        if (has(Tendril))
            tendril(end, angle + 0.15f, size * 0.45f);
        else {
            // A BigEndLeaflet is 1.7 times as long and also broader for its length, 0.6 instead of
            // 0.5.
            const float l = len * (has(BigEndLeaflet) ? 1.7f : 1.0f);
            spread(end, angle + 0.15f, l, l * look_.narrow * (has(BigEndLeaflet) ? 0.6f : 0.5f));
        }
        break;
    }
    case Leaf::PairWithTendril: {
        const Point end = attach + Dir(angle) * (size * 0.3f);
        stem({attach, end}, stalkR, stalkR * 0.8f);
        // The tendril is drawn before the leaflets, which then cover its start.
        tendril(end, angle, size * 0.6f);
        for (const float side : {-1.0f, 1.0f})
            spread(end, angle + side * 0.55f, size * 0.6f, size * 0.6f * look_.narrow * 0.5f);
        // Arrow-shaped stipules at the base.
        for (const float side : {-1.0f, 1.0f})
            spread(attach, angle + side * 1.6f, size * 0.16f, size * 0.03f);
        break;
    }
    case Leaf::FiveLeaflets: {
        const Point end = attach + Dir(angle) * (size * 0.35f);
        stem({attach, end}, stalkR, stalkR * 0.8f);
        const float len = size * 0.42f;
        const float hw = len * look_.narrow * 0.5f;
        // The lower two leaflets sit near the foot of the stalk at 1.9 radians, more than a right
        // angle, so they point slightly backwards. The other three fan out at its end.
        for (const float side : {-1.0f, 1.0f})
            spread(attach + Dir(angle) * (size * 0.03f), angle + side * 1.9f, len * 0.8f,
                   hw * 0.9f);
        for (const float a : {-0.8f, 0.0f, 0.8f})
            spread(end, angle + a, len, hw);
        break;
    }
    }
}

// Hangs pods from attach, with size as roughly their length; None draws nothing. Directions centre
// on Pi / 2, which is straight down the screen.
void Painter::pods(Point attach, float size) {
    const Colour pod{0.45f, 0.52f, 0.20f};
    // Flat pods ripen almost black, the slender ones of a ring a reddish brown.
    const Colour ripe =
        look_.pods == Pods::Flat ? Colour{0.22f, 0.15f, 0.09f} : Colour{0.56f, 0.30f, 0.13f};
    if (look_.pods == Pods::Flat) {
        for (int i = 0; i < 3; ++i) {
            // The index spreads the three pods by -0.5, 0 and 0.5 radians, and the random part can
            // still make them cross.
            const float a = Pi / 2 + rnd_.range(-0.5f, 0.5f) + static_cast<float>(i - 1) * 0.5f;
            const Point tip = attach + Dir(a) * (size * rnd_.range(0.75f, 0.95f));
            const Colour col = Mix(pod, ripe, rnd_.range(0.6f, 1.0f));
            c_.blade(attach, tip, size * 0.085f + 1.5f * k_, paint(Scale(col, 0.55f)), 0, 0.95f);
            c_.blade(attach, tip, size * 0.085f, paint(col), 0, 0.95f);
            // The seeds bulge through the flat pod.
            const Frame f = FrameAt(attach, a);
            for (float t = 0.25f; t < 0.85f; t += 0.12f)
                c_.ellipse(f.at(size * 0.85f * t, 0), size * 0.04f, size * 0.045f, a,
                           paint(Scale(col, 1.15f), 0.6f));
        }
    } else if (look_.pods == Pods::Kidney) {
        // The centre lies one ball radius below attach, so the ball hangs from the stalk's end.
        kidneyPods(attach + Dir(Pi / 2) * (size * 0.3f), size * 0.3f);
    } else if (look_.pods == Pods::BirdsFoot) {
        const int n = 4 + rnd_.below(2);
        for (int i = 0; i < n; ++i) {
            // Centres the fan on straight down for odd and even n: four pods get -1.5, -0.5, 0.5
            // and 1.5 times 0.35.
            const float a =
                Pi / 2 + (static_cast<float>(i) - static_cast<float>(n - 1) / 2) * 0.35f;
            const Point tip = attach + Dir(a) * (size * rnd_.range(0.8f, 1.0f));
            const Colour col = Mix(pod, ripe, rnd_.range(0.7f, 1.0f));
            c_.segment(attach, tip, size * 0.035f + 1.2f * k_, size * 0.02f + 1.2f * k_,
                       paint(Scale(col, 0.5f)));
            c_.segment(attach, tip, size * 0.035f, size * 0.02f, paint(col));
        }
        // Covers the point where the pods' ends meet.
        c_.circle(attach, size * 0.05f, paint(Scale(look_.foliage, 0.9f)));
    }
}

// Piles 14 to 18 pods into a ball. Pod centres stay within 0.75 r, but a pod reaches 0.36 r
// further, so the ball can end a little outside r.
void Painter::kidneyPods(Point centre, float r) {
    const Colour ripe{0.13f, 0.10f, 0.07f};
    const Colour young{0.34f, 0.27f, 0.12f};
    const int n = 14 + rnd_.below(5);
    for (int i = 0; i < n; ++i) {
        // A uniform distance, with no square root, crowds the pods towards the middle and leaves a
        // loose rim.
        const Point at = centre + Dir(rnd_.range(0, 2 * Pi)) * (r * rnd_.range(0.0f, 0.75f));
        const float turn = rnd_.range(0, 2 * Pi);
        const Colour col = vary(Mix(ripe, young, rnd_.range(0.0f, 0.35f)), 0.1f);
        const Frame f = FrameAt(at, turn);
        // A kidney: a bean whose inner edge curls in, with the coil's ridge catching the light.
        c_.ellipse(at, r * 0.36f, r * 0.27f, turn, paint(Scale(col, 0.6f)));
        c_.ellipse(at, r * 0.32f, r * 0.23f, turn, paint(col));
        // The dark stroke on one long side reads as the notch; the light one goes on the opposite
        // side of the middle.
        c_.segment(f.at(-r * 0.12f, r * 0.2f), f.at(r * 0.12f, r * 0.2f), r * 0.05f, r * 0.05f,
                   paint(Scale(col, 0.5f)));
        c_.segment(f.at(-r * 0.2f, -r * 0.06f), f.at(r * 0.18f, -r * 0.08f), r * 0.04f, r * 0.03f,
                   paint(Mix(col, White, 0.25f), 0.7f));
    }
}

// Draws one flower from its attachment point, facing along angle, about size long. UprightFrame
// keeps the large petal on the upper side whichever way the flower points. A bud is a stalk and
// one ellipse, returned early.
void Painter::pea(Point base, float angle, float size, bool bud) {
    const Frame f = UprightFrame(base, angle);
    const Colour calyx = Scale(look_.foliage, 1.05f);
    c_.segment(base, f.at(size * 0.3f, 0), size * 0.06f, size * 0.09f, paint(calyx));
    const Colour petal = vary(look_.petal, 0.06f);
    if (bud) {
        const Colour col = look_.accentUse == Accent::Buds ? look_.accent : Mix(petal, calyx, 0.4f);
        c_.ellipse(f.at(size * 0.45f, 0), size * 0.22f, size * 0.1f, angle, paint(col));
        return;
    }
    const float lean = AngleOf(f.across);
    // Standard petal standing up behind, then wings and keel in front.
    const Point standard = f.at(size * 0.42f, size * 0.18f);
    // Tips the large petal three tenths of the way from the flower's direction to its upward one:
    // for a flower facing right, angle 0 and -1.57 give -0.47.
    const float standardAngle = angle + (AngleOf(f.across) - angle) * 0.3f;
    c_.ellipse(standard, size * 0.25f, size * 0.34f, standardAngle, paint(Scale(petal, 0.8f)));
    c_.ellipse(f.at(size * 0.46f, size * 0.2f), size * 0.19f, size * 0.27f, standardAngle,
               paint(petal));
    // The stripes start at one point low on the petal and fan out towards its edge.
    if (look_.accentUse == Accent::Stripes)
        for (const float s : {-0.12f, 0.0f, 0.12f})
            c_.segment(f.at(size * 0.34f, size * 0.06f), f.at(size * (0.47f + s), size * 0.42f),
                       size * 0.018f, size * 0.01f, paint(look_.accent, 0.8f));
    // Open flowers get a half-transparent tinge of the bud colour.
    if (look_.accentUse == Accent::Buds)
        c_.ellipse(f.at(size * 0.36f, size * 0.14f), size * 0.08f, size * 0.16f, standardAngle,
                   paint(look_.accent, 0.5f));
    const Colour wing = look_.accentUse == Accent::Wings ? look_.accent : Scale(petal, 0.92f);
    c_.ellipse(f.at(size * 0.58f, -size * 0.02f), size * 0.3f, size * 0.13f,
               angle + 0.1f * (lean - angle), paint(Scale(wing, 0.85f)));
    // The paler, narrower ellipse goes last, so the flower's front catches the light.
    c_.ellipse(f.at(size * 0.6f, size * 0.01f), size * 0.24f, size * 0.08f, angle,
               paint(Mix(wing, White, 0.15f)));
}

// Used for the Globe and Cylinder heads. rx is the half length along the head, ry the half width,
// and r the size that sets the number and dimensions of the florets.
void Painter::floretField(const Frame& f, float rx, float ry, float r) {
    // Florets cover the visible half of an ellipsoid, drawn from the rim to the front.
    const bool few = has(FewFlowers);
    // Follows the size in pixels so small heads don't clog: r = 100 gives 130 florets, r = 10 is
    // raised to 18. Heads with FewFlowers get 9 to 15.
    const int n = few ? std::clamp(static_cast<int>(r * 0.5f), 9, 15)
                      : std::clamp(static_cast<int>(r * 1.3f), 18, 170);
    // About 2.4 radians, the golden angle. Successive florets turned by it spread evenly without
    // forming rows.
    const float golden = Pi * (3.0f - std::sqrt(5.0f));
    // Between few florets a dark base would read as a dark head.
    const Colour depth =
        r < 30.0f ? Scale(look_.petal, 0.85f) : Scale(Mix(look_.petal, look_.foliage, 0.3f), 0.45f);
    // A base slightly smaller than the head fills the gaps between florets.
    c_.ellipse(f.origin, rx * 0.95f, ry * 0.95f, AngleOf(f.along), paint(depth));
    // Counts down because high indices lie on the rim. With n = 100, index 99 has z = 0.005 and
    // ring near 1, index 0 has z = 0.995 and ring 0.1, so the front florets are painted last.
    for (int i = n - 1; i >= 0; --i) {
        const float z = 1.0f - (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float ring = std::sqrt(1.0f - z * z);
        const float phi = static_cast<float>(i) * golden + rnd_.range(-0.2f, 0.2f);
        const float a = std::cos(phi) * ring; // along: negative is the head's base
        const float b = std::sin(phi) * ring;
        const Point p = f.at(a * rx * 0.8f, b * ry * 0.8f);
        // Dividing by the radii gives the outward normal of the ellipse rather than the line from
        // its centre, so florets on a long head stand off its sides.
        const Point outward = f.along * (a / rx) + f.across * (b / ry);
        // Near the centre the normal has no usable direction, and the floret then points along the
        // head.
        const float dirAngle = Length(outward) > 1e-4f ? AngleOf(outward) : AngleOf(f.along);
        // Florets facing the viewer are foreshortened: the factor is 0.45 at the centre and 1 on
        // the rim.
        const float len = r * (few ? 0.6f : 0.45f) * (0.45f + 0.55f * ring);
        const float wid = r * (few ? 0.2f : 0.12f);
        Colour col = look_.petal;
        if (look_.accentUse == Accent::LowerFlorets) {
            // Older florets below: brown in some clovers, pink in others.
            const float low = -a; // towards the base
            // The upper part keeps the petal colour. The blend starts 0.05 below the middle and is
            // complete at 0.675 of the way to the base.
            col = Mix(col, look_.accent, std::clamp((low - 0.05f) * 1.6f, 0.0f, 1.0f));
        }
        // Light grows towards the top of the picture and towards the viewer, from 0.72 at the
        // bottom rim to 0.72 + 0.09 + 0.18 = 0.99 at the top front.
        const float light = 0.72f + 0.18f * (0.5f - 0.5f * p.y / std::max(H(), 1.0f)) + 0.18f * z;
        col = vary(Scale(col, light), 0.07f);
        const Point mid = p + Dir(dirAngle) * (len * 0.3f);
        c_.ellipse(mid, len * 0.5f, wid * 0.5f, dirAngle, paint(Scale(col, 0.8f)));
        c_.ellipse(mid + Dir(dirAngle) * (len * 0.2f), len * 0.25f, wid * 0.32f, dirAngle,
                   paint(Mix(col, White, 0.3f)));
    }
}

// Height of the inflorescence in units of r, for framing close-ups.
float Painter::headExtent() const {
    // flowersClose divides by this value, so a larger number makes the head smaller in the
    // picture. It must be kept in step with the distances used in head.
    switch (look_.head) {
    case Head::Spike:
        return 3.6f;
    case Head::OneSidedSpike:
        return 2.6f;
    case Head::Cylinder:
    case Head::ConicalSpike:
    case Head::LooseCluster:
        return 2.8f;
    case Head::ShortCluster:
        return 1.8f;
    default:
        return 2.2f;
    }
}

// Draws an inflorescence that grows from base in the direction angle, with r as its unit of size.
// Within a branch the parts go from back to front. The jitter is added before the frame is built,
// so stalks and flowers tilt together.
void Painter::head(Point base, float angle, float r) {
    const float jitter = rnd_.range(-0.08f, 0.08f);
    angle += jitter;
    const Frame f = FrameAt(base, angle);
    switch (look_.head) {
    case Head::Globe:
        // The centre is less than one radius from base, so the ball overlaps the stem's end and
        // shows no gap. The Cylinder does the same with 1.35 r against a half length of 1.4 r.
        floretField(FrameAt(f.at(r * 0.9f, 0), angle), r, r, r);
        break;
    case Head::Cylinder:
        floretField(FrameAt(f.at(r * 1.35f, 0), angle), r * 1.4f, r * 0.8f, r);
        break;
    case Head::Umbel: {
        // A crown: flowers all round one point, the lowest ones drooping, a few facing out.
        const Point centre = f.at(r * 0.8f, 0);
        const int n = 13 + rnd_.below(6);
        for (int i = 0; i < n; ++i) {
            // Starts next to the stalk and goes once round; the half step keeps the first and last
            // flower on either side of it.
            const float a = angle + Pi +
                            (static_cast<float>(i) + 0.5f) * 2.0f * Pi / static_cast<float>(n) +
                            rnd_.range(-0.12f, 0.12f);
            const Point at = centre + Dir(a) * (r * 0.28f);
            c_.segment(centre, at, r * 0.03f, r * 0.02f, paint(look_.foliage));
            pea(at, a, r * 0.6f);
        }
        // Five smaller flowers near the centre cover the point where the stalks meet.
        for (int i = 0; i < 5; ++i)
            pea(centre + Dir(rnd_.range(0, 2 * Pi)) * (r * 0.12f), rnd_.range(0, 2 * Pi), r * 0.5f);
        break;
    }
    case Head::LooseCluster: {
        const int n = 6 + rnd_.below(5);
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            // t stops short of 1: with six flowers the last sits at 0.3 + 1.5 * 5 / 6 = 1.55 r.
            // Sides alternate, and the topmost flower is a bud.
            const Point at = f.at(r * (0.3f + 1.5f * t), 0);
            const float side = i % 2 == 0 ? 1.0f : -1.0f;
            const float a = angle + side * rnd_.range(1.1f, 1.7f);
            const Point flower = at + Dir(a) * (r * 0.35f);
            c_.segment(at, flower, r * 0.035f, r * 0.03f, paint(look_.foliage));
            pea(flower, a, r * 0.85f, i == n - 1);
        }
        break;
    }
    case Head::Spike: {
        const Point tip = f.at(r * 4.2f, r * rnd_.range(-0.4f, 0.4f));
        const std::vector<Point> axis = Curve(base, f.at(r * 2.2f, 0), tip, 24);
        stem(axis, r * 0.05f, r * 0.025f);
        // Skips the point at the base. A pair of flowers sits at each later point, turned by more
        // than a right angle so they droop; they shrink upwards and become buds past t = 0.8.
        for (std::size_t i = 1; i < axis.size(); ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(axis.size());
            for (const float side : {-1.0f, 1.0f}) {
                const float a = angle + side * rnd_.range(1.9f, 2.4f);
                pea(axis[i] + Dir(a) * (r * 0.05f), a, r * 0.32f * (1.0f - 0.45f * t), t > 0.8f);
            }
        }
        break;
    }
    case Head::ConicalSpike: {
        const int n = 44;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            // Sets the cone: flowers stray up to 0.26 r from the axis at the base but under 0.05 r
            // at the top. They face the side on which they lie.
            const float spread = (1.0f - t) * 0.55f + 0.1f;
            const float b = rnd_.range(-1.0f, 1.0f) * spread * r * 0.4f;
            const float side = b > 0 ? 1.0f : -1.0f;
            const float a = angle + side * rnd_.range(1.2f, 1.7f);
            pea(f.at(r * 2.5f * t, b), a, r * (0.55f * (1.0f - t) + 0.22f), t > 0.9f);
        }
        break;
    }
    case Head::OneSidedSpike: {
        const float bend = rnd_.unit() < 0.5f ? -1.0f : 1.0f;
        const Point tip = f.at(r * 2.6f, bend * r * 1.6f);
        const std::vector<Point> axis = Curve(base, f.at(r * 2.4f, 0), tip, 22);
        stem(axis, r * 0.05f, r * 0.03f);
        const Point down{0, 1};
        for (std::size_t i = 2; i < axis.size(); ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(axis.size());
            const Point tangent = axis[i] - axis[i - 1];
            // Of the two directions at right angles to the axis, the one pointing down the screen
            // is kept, so the flowers hang on the same side however the spike bends.
            Point normal{-tangent.y, tangent.x};
            if (Dot(normal, down) < 0)
                normal = normal * -1.0f;
            const float a = AngleOf(normal) + rnd_.range(-0.3f, 0.3f);
            pea(axis[i], a, r * 0.5f * (1.0f - 0.4f * t), t > 0.88f);
        }
        break;
    }
    case Head::ShortCluster: {
        // Dense: rim flowers point out, inner ones every which way on top of them.
        const Point centre = f.at(r * 0.85f, 0);
        const int n = 22;
        for (int i = 0; i < n; ++i) {
            const float a = rnd_.range(0, 2 * Pi);
            // The first 11 flowers form the rim at full reach; the other 11 fall within 0.6 of it
            // and cover the middle.
            const float reach = i < n / 2 ? 1.0f : rnd_.range(0.0f, 0.6f);
            const Point at = centre + f.along * (std::cos(a) * r * 0.45f * reach) +
                             f.across * (std::sin(a) * r * 0.25f * reach);
            const float towards = i < n / 2 ? AngleOf(at - centre) : rnd_.range(0, 2 * Pi);
            pea(at, towards + rnd_.range(-0.4f, 0.4f), r * 0.5f);
        }
        break;
    }
    case Head::AxilCluster: {
        const int n = 2 + rnd_.below(5);
        for (int i = 0; i < n; ++i) {
            const float side = i % 2 == 0 ? 1.0f : -1.0f;
            const float a = angle + side * rnd_.range(0.5f, 1.3f);
            // Steps of 0.15 r keep two to six flowers close together while their sides alternate.
            const Point at = f.at(r * 0.15f * static_cast<float>(i), 0);
            pea(at, a, r * 0.8f);
        }
        break;
    }
    case Head::PairedWoolly: {
        // Leafy bracts spread under the pair, behind the heads.
        for (const float a : {-1.9f, -1.3f, 1.3f, 1.9f}) {
            const Point from = f.at(r * 0.3f, 0);
            leaflet(from, from + Dir(angle + a) * (r * 0.75f), r * 0.12f);
        }
        for (const float side : {-1.0f, 1.0f}) {
            // The two heads stand 0.75 r to either side and lean outwards by 0.25 radians.
            const Frame h = FrameAt(f.at(r * 0.7f, side * r * 0.75f), angle + side * 0.25f);
            // Woolly calyces: soft pale tufts, then the yellow petal tips on top.
            for (int i = 0; i < 22; ++i) {
                // The pale tufts lie mainly in the lower part of a head and the petal tips further
                // down the code in its upper part, so wool shows below the yellow.
                const float a = rnd_.range(-0.8f, 0.5f);
                const float b = rnd_.range(-0.8f, 0.8f);
                c_.ellipse(h.at(a * r * 0.5f, b * r * 0.55f), r * 0.16f, r * 0.1f,
                           AngleOf(h.along) + b,
                           {vary(look_.accent, 0.05f), 0.85f, soft_ + r * 0.025f});
            }
            for (int i = 0; i < 22; ++i) {
                const float a = rnd_.range(0.0f, 0.9f);
                const float b = rnd_.range(-0.85f, 0.85f);
                const float dirAngle = AngleOf(h.along) + b * 1.1f;
                const Point p = h.at(a * r * 0.6f, b * r * 0.6f);
                c_.ellipse(p, r * 0.2f, r * 0.1f, dirAngle,
                           paint(Scale(vary(look_.petal, 0.08f), 0.8f)));
                c_.ellipse(p + Dir(dirAngle) * (r * 0.05f), r * 0.13f, r * 0.06f, dirAngle,
                           paint(Mix(look_.petal, White, 0.2f)));
            }
        }
        break;
    }
    case Head::Ring: {
        const int n = 3 + rnd_.below(5);
        const Point centre = f.at(r * 0.2f, 0);
        for (int i = 0; i < n; ++i) {
            // Spreads three to seven flowers over 2.4 radians, 1.2 to either side of the stem's
            // direction, with the first and last at the ends.
            const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.5f;
            const float a = angle + (t - 0.5f) * 2.4f;
            pea(centre + Dir(a) * (r * 0.15f), a, r * 0.9f);
        }
        // A bud in the middle, drawn over the others, hides where they join.
        pea(centre, angle + rnd_.range(-0.3f, 0.3f), r * 0.6f, true);
        break;
    }
    }
}

// Draws meadow and grass, then the stems while collecting places for leaves and heads, then the
// leaves, and the heads last. Collecting first keeps a head from being covered by a later stem or
// leaf.
void Painter::wholePlant() {
    const float horizon = H() * rnd_.range(0.22f, 0.4f);
    meadow(horizon);
    grassBlades(90, 0.0f, 0.1f, 0.3f);

    // In a small picture the plant is shown from nearer, so its flowers stay recognisable.
    const float near = std::clamp(std::sqrt(0.5f / k_), 1.0f, 1.6f);
    const float r = 68.0f * k_ * look_.headSize * near;
    const float leafSize = 200.0f * k_ * near;
    // The root lies 2% below the bottom edge, so the stems run out of the picture.
    const Point root{W() * (0.5f + rnd_.range(-0.08f, 0.08f)), H() * 1.02f};
    struct Top {
        Point at;
        float angle;
    };
    std::vector<Top> tops;
    std::vector<std::pair<Point, float>> leaves;

    if (look_.stem == Stem::Creeping) {
        const float y = H() * 0.86f;
        std::vector<Point> runner;
        for (float x = W() * 0.08f; x < W() * 0.95f; x += W() * 0.06f)
            runner.push_back({x, y + rnd_.range(-6.0f, 6.0f) * k_});
        stem(runner, 4 * k_, 3 * k_);
        // Uses every second point of the runner as a node. Indices 1, 5, 9 and 13 can bear a
        // flower until heads is reached; other nodes get a leaf. With three heads that leaves four
        // leaves.
        for (std::size_t i = 1; i < runner.size(); i += 2) {
            const Point node = runner[i];
            const bool flower = tops.size() < static_cast<std::size_t>(look_.heads) && i % 4 == 1;
            const float height =
                H() * (flower ? rnd_.range(0.45f, 0.6f) : rnd_.range(0.22f, 0.36f));
            const Point top{node.x + rnd_.range(-0.06f, 0.06f) * W(), node.y - height};
            stem(Curve(node, {node.x, node.y - height * 0.5f}, top, 10), 3 * k_, 2.5f * k_);
            if (flower)
                tops.push_back({top, Up});
            else
                leaves.push_back({top, Up + rnd_.range(-0.4f, 0.4f)});
        }
    } else {
        const bool tall = look_.stem == Stem::TallBranched;
        // Plants with more than three heads get the remainder on side stalks further down.
        const int stems = tall ? 1 : std::min(look_.heads, 3);
        for (int s = 0; s < stems; ++s) {
            // Runs from -0.5 to 0.5 over the stems; a single stem stands in the middle, and the
            // test avoids a division by zero.
            const float spread =
                stems == 1 ? 0.0f : (static_cast<float>(s) / static_cast<float>(stems - 1) - 0.5f);
            const Point top{root.x + spread * W() * 0.45f + rnd_.range(-0.04f, 0.04f) * W(),
                            H() * (tall ? 0.3f : rnd_.range(0.22f, 0.34f))};
            const Point control{root.x + spread * W() * 0.1f, H() * 0.6f};
            std::vector<Point> points = Curve(root, control, top, 16);
            // Shifts the inner points in alternating pairs and leaves both ends in place, so root
            // and top still join. It must precede stem and the leaf placement, which use the
            // shifted points.
            if (look_.stem == Stem::Zigzag)
                for (std::size_t i = 1; i + 1 < points.size(); ++i)
                    points[i].x += (i % 4 < 2 ? 1.0f : -1.0f) * 12.0f * k_;
            stem(points, 6 * k_, 3 * k_);
            // The head continues the direction of the stem's last piece.
            tops.push_back({top, AngleOf(top - points[points.size() - 2])});
            // Of 17 points, 4, 7, 10 and 13 carry leaves on alternating sides, leaving the foot
            // and the top free.
            for (std::size_t i = 4; i + 2 < points.size(); i += 3) {
                const float side = (i / 3) % 2 == 0 ? 1.0f : -1.0f;
                leaves.push_back({points[i], Up + side * rnd_.range(0.7f, 1.1f)});
            }
            if (tall) {
                // Gives six branches, at points 5 to 15 in steps of two, each ending in a head.
                for (std::size_t i = 5; i + 1 < points.size(); i += 2) {
                    const float side = (i / 2) % 2 == 0 ? 1.0f : -1.0f;
                    const Point end = points[i] + Dir(Up + side * rnd_.range(0.4f, 0.7f)) *
                                                      (H() * rnd_.range(0.2f, 0.3f));
                    stem(Curve(points[i], points[i] + Dir(Up + side * 0.9f) * (H() * 0.1f), end, 8),
                         4 * k_, 2 * k_);
                    // Averaging with Up turns the head halfway to the vertical. Branches point
                    // upwards, so the angle is between -Pi and 0 and the average has no jump.
                    tops.push_back({end, AngleOf(end - points[i]) * 0.5f + Up * 0.5f});
                }
            }
        }
        // Further inflorescences on side stalks from the upper leaf axils.
        for (std::size_t i = 0;
             tops.size() < static_cast<std::size_t>(look_.heads) && i < leaves.size(); ++i) {
            // Counts back from the end of the list, so the top leaves of the last stem come first.
            // With eight heads, three stems leave five to add from twelve leaves. The loop also
            // ends when the leaves run out.
            const Point at = leaves[leaves.size() - 1 - i].first;
            const float side = at.x < root.x ? -1.0f : 1.0f;
            const Point end =
                at + Dir(Up + side * rnd_.range(0.2f, 0.6f)) * (H() * rnd_.range(0.15f, 0.25f));
            stem(Curve(at, at + Dir(Up) * (H() * 0.08f), end, 8), 3 * k_, 2 * k_);
            tops.push_back({end, AngleOf(end - at) * 0.5f + Up * 0.5f});
        }
    }
    for (const auto& [at, angle] : leaves)
        leaf(at, angle, leafSize * rnd_.range(0.8f, 1.15f));
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const Top& t = tops[i];
        // Drawn before the head so that it rests on the pair.
        if (has(OnLeafPair))
            for (const float side : {-1.0f, 1.0f})
                leaf(t.at, Up + side * 1.9f, leafSize * 0.6f);
        // Drops what was touched so far, leaves included, so that the box taken below covers this
        // head alone.
        c_.takeTouched();
        // Every other head has faded into its ball of pods.
        if (look_.pods == Pods::Kidney && i % 2 == 0)
            kidneyPods(t.at + Dir(t.angle) * (r * 1.1f), r * 1.3f);
        else if (look_.head == Head::AxilCluster)
            head(t.at + Dir(Pi / 2) * (r * 1.5f), t.angle, r);
        else
            head(t.at, t.angle, r);
        // The subject is the first head that left a mark on the canvas; later ones are drawn but
        // not reported.
        if (subject_.empty())
            subject_ = c_.takeTouched();
    }
}

// The leaf pair is drawn first, under the head. As flowersClose takes the touched box after this
// call, the pair belongs to the subject here, unlike in wholePlant.
void Painter::closeHead(Point base, float r) {
    if (has(OnLeafPair))
        for (const float side : {-1.0f, 1.0f})
            leaf(base, Up + side * 1.9f, r * 2.4f);
    head(base, Up + rnd_.range(-0.15f, 0.15f), r);
}

void Painter::flowersClose() {
    blurredMeadow(rnd_.unit() < 0.4f);
    // Chosen so that headExtent() * r is 0.62 of the shorter side for each shape: with 1000 pixels
    // r is about 172 for a Spike and 282 at the default 2.2.
    const float r = 0.62f * std::min(W(), H()) / headExtent();
    const float extent = headExtent() * r;
    // Puts the base 0.45 of the extent below the middle, so the head, growing upwards, is roughly
    // centred.
    const Point base{W() * (0.5f + rnd_.range(-0.06f, 0.06f)), H() * 0.5f + extent * 0.45f};

    // A second inflorescence out of focus behind.
    soft_ = 10.0f * k_;
    const Point back{W() * (rnd_.unit() < 0.5f ? 0.18f : 0.82f), H() * 0.75f};
    stem({{back.x, H() * 1.05f}, back}, r * 0.06f, r * 0.05f);
    // Drawn before the sharp head and outside the touched box, so it can be overlapped and isn't
    // reported.
    head(back, Up, r * 0.6f);
    soft_ = 1.0f;

    if (look_.head == Head::AxilCluster) {
        // The flowers sit in the leaf axils of a stem that crosses the picture.
        const Point a{W() * 0.1f, H() * 1.02f};
        const Point b{W() * 0.75f, -H() * 0.02f};
        stem(Curve(a, {W() * 0.35f, H() * 0.5f}, b, 16), r * 0.07f, r * 0.05f);
        leaf({W() * 0.4f, H() * 0.5f}, -0.3f, r * 2.5f);
        // Comes after stem and leaf, so the box covers the two heads alone.
        c_.takeTouched();
        head({W() * 0.38f, H() * 0.52f}, Up - 0.5f, r * 1.1f);
        head({W() * 0.52f, H() * 0.25f}, Up - 0.5f, r * 0.8f);
        subject_ = c_.takeTouched();
        return;
    }
    stem(Curve({base.x + r * 0.3f, H() * 1.05f}, {base.x - r * 0.2f, H() * 0.9f}, base, 12),
         r * 0.08f, r * 0.06f);
    // Plants with OnLeafPair already get leaves from closeHead; others get one rising from below
    // the bottom edge at one side.
    if (!has(OnLeafPair)) {
        const float side = rnd_.unit() < 0.5f ? -1.0f : 1.0f;
        leaf({base.x + side * rnd_.range(0.22f, 0.32f) * W(), H() * 1.03f},
             Up + side * rnd_.range(0.3f, 0.7f), std::min(W(), H()) * 0.4f);
    }
    c_.takeTouched();
    closeHead(base, r);
    subject_ = c_.takeTouched();
}

// Shows one leaf at full size, with pods above it where the plant has them. The touched box is
// reset before both, so the subject covers pods, their stalk and the leaf.
void Painter::leafDetail() {
    blurredMeadow(false);
    c_.takeTouched();
    const float size = std::min(W(), H());
    if (look_.pods != Pods::None) {
        const Point attach{W() * 0.68f, H() * 0.22f};
        // The stalk enters through the top edge at the right, away from the leaf's foot at the
        // left.
        stem({{W() * 0.85f, -H() * 0.05f}, attach}, size * 0.012f, size * 0.01f);
        pods(attach, size * 0.55f);
    }
    // The leaf fills the frame; a clover's long petiole starts below it.
    const bool clover = look_.leaf == Leaf::Trifoliate;
    const float leafSize = size * (clover ? 0.85f : 0.95f);
    // On a shorter side of 1000 a clover leaf has size 850 and starts 170 pixels below the
    // picture, which hides part of its 382 pixel stalk. Other leaves start on the bottom edge.
    const Point attach{W() * rnd_.range(0.38f, 0.46f), H() + (clover ? 0.2f : 0.0f) * leafSize};
    // A lean to the right carries the leaf from its foot, left of the middle, across the picture.
    const float angle = Up + 0.25f + rnd_.range(-0.1f, 0.1f);
    leaf(attach, angle, leafSize);
    subject_ = c_.takeTouched();
}

} // namespace

// item is the index of a row in Looks, 0 to 17. The seed drives the painter and is also passed to
// toImage, together with the finished canvas.
PlantDrawing DrawPlant(PictureSet set, int item, int width, int height, std::uint64_t seed) {
    Canvas canvas(width, height);
    // at throws std::out_of_range for an item beyond the table; a negative one becomes a huge
    // index and throws as well. The painter refers to canvas, which therefore has to be declared
    // first.
    Painter painter(canvas, Looks.at(static_cast<std::size_t>(item)), seed);
    switch (set.subject()) {
    case PictureSubject::WholePlant:
        painter.wholePlant();
        break;
    case PictureSubject::Flowers:
        painter.flowersClose();
        break;
    case PictureSubject::Detail:
        painter.leafDetail();
        break;
    }
    // Reported as the subject when the scene left its box empty, so the caller gets a usable box.
    const Box whole{0, 0, width, height};
    return {canvas.toImage(seed, 0.035f), painter.subject().empty() ? whole : painter.subject()};
}

} // namespace kvetlor::samples
