// Plays one round of the running quiz by Enter presses and prints, for each press, how long it
// took until the last change inside the photographs' group box reached the X server (watched
// through XDamage), and how many photographs the question then shows.
//
// Usage: kvetlor_press_latency [SCALE [QUIET_MS [TITLE]]]
// Start it while the start window has the focus. SCALE is the program's QT_SCALE_FACTOR (1),
// QUIET_MS the quiet time after which a press counts as painted (400), TITLE the window whose
// photographs are watched ("Kvetlor"; the baseline program's window is laid out as the same).
// One line per press: "question N PHOTOS MS" for the press that showed question N (the start
// window's OK for question 1, NEXT for the others), "correction N - MS" for OK, which only shows
// the correction, and "end 18 - MS" for the last press. MS is "-" when nothing in the group box
// changed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The quiz window's layout at scale 1, in its client coordinates: the group box that holds the
// three picture boxes, and the part of each box that no other box covers (Image2 lies above the
// other two). A region whose pixels differ from the group box's background shows a photograph.
struct Area {
    int x, y, w, h;
};
constexpr Area GroupBox1{8, 16, 785, 553};
// Between Image1 and Image3, above Image2: always background.
constexpr int BackgroundX = 8 + 349;
constexpr int BackgroundY = 16 + 100;
struct BoxRegion {
    std::vector<Area> parts;
};
// In group box coordinates.
const BoxRegion Image1{{{11, 16, 237, 529}, {248, 16, 98, 304}}};
const BoxRegion Image3{{{497, 16, 264, 529}, {352, 16, 145, 304}}};
// Below Image1 and Image3 the group box draws its frame, so only the gap between them counts.
const BoxRegion Image2{{{346, 320, 6, 225}}};

// Quiet time after the last change before a press counts as painted, unless told another: a
// cold press of 200 MP photographs paints its empty boxes at once and the photographs over a
// second later.
constexpr auto DefaultQuiet = std::chrono::milliseconds(400);
constexpr auto GiveUp = std::chrono::seconds(20);

struct Change {
    Clock::time_point at;
    int x, y, w, h;
};

bool overlaps(const Change& d, const Area& a) {
    return d.x < a.x + a.w && a.x < d.x + d.w && d.y < a.y + a.h && a.y < d.y + d.h;
}

std::optional<std::string> windowName(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr)
        return std::nullopt;
    std::string text = name;
    XFree(name);
    return text;
}

// The viewable window titled exactly title (the error boxes' title differs only in case).
Window findWindow(Display* display, Window under, const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        if (windowName(display, children[i]) == std::string(title))
            found = children[i];
        else
            found = findWindow(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

class Session {
public:
    Session(Display* display, double scale, std::chrono::milliseconds quiet, std::string title)
        : display_(display)
        , scale_(scale)
        , quiet_(quiet)
        , title_(std::move(title))
        , root_(DefaultRootWindow(display)) {
        int error = 0;
        if (!XDamageQueryExtension(display, &damageEvent_, &error))
            throw std::runtime_error("the X server has no DAMAGE extension");
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display, &error, &error, &major, &minor))
            throw std::runtime_error("the X server has no XTEST extension");
        // Without a compositor every window draws onto the screen, so the root window's damage,
        // rectangle by rectangle, is everything any window paints.
        damage_ = XDamageCreate(display, root_, XDamageReportRawRectangles);
        enter_ = XKeysymToKeycode(display, XK_Return);
        XSync(display, False);
    }

    // Presses Enter; returns the milliseconds until the last change inside the group box, if any,
    // and the number of photographs shown once everything is quiet.
    std::pair<std::optional<double>, int> press() {
        drain();
        const Clock::time_point pressed = Clock::now();
        XTestFakeKeyEvent(display_, enter_, True, CurrentTime);
        XTestFakeKeyEvent(display_, enter_, False, CurrentTime);
        XFlush(display_);
        std::vector<Change> seen;
        Clock::time_point last = pressed;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (now - last >= quiet_ || now - pressed >= GiveUp)
                break;
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(quiet_ - (now - last));
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            if (XPending(display_) == 0)
                ::poll(&fd, 1, static_cast<int>(wait.count()) + 1);
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != damageEvent_ + XDamageNotify)
                    continue;
                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                const Change d{Clock::now(), notify.area.x, notify.area.y, notify.area.width,
                               notify.area.height};
                seen.push_back(d);
                // Until the quiz window is up, any change may be its first painting.
                if (!locate() || overlaps(d, groupBox()))
                    last = d.at;
            }
        }
        std::optional<double> ms;
        if (locate())
            for (const Change& d : seen)
                if (overlaps(d, groupBox()))
                    ms = std::chrono::duration<double, std::milli>(d.at - pressed).count();
        return {ms, locate() ? photographs() : 0};
    }

private:
    void drain() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // Finds the quiz window's client area on the screen; false while it is not shown.
    bool locate() {
        if (quiz_ != 0) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, quiz_, &attributes) != 0 &&
                attributes.map_state == IsViewable)
                return true;
            quiz_ = 0;
        }
        quiz_ = findWindow(display_, root_, title_.c_str());
        if (quiz_ == 0)
            return false;
        Window child = 0;
        XTranslateCoordinates(display_, quiz_, root_, 0, 0, &originX_, &originY_, &child);
        return true;
    }

    Area onScreen(const Area& a, int dx, int dy) const {
        const auto s = [this](int v) { return static_cast<int>(std::lround(v * scale_)); };
        return {originX_ + s(dx + a.x), originY_ + s(dy + a.y), s(a.w), s(a.h)};
    }
    Area groupBox() const { return onScreen(GroupBox1, 0, 0); }

    int photographs() {
        const Area box = groupBox();
        XImage* image = XGetImage(display_, root_, box.x, box.y, static_cast<unsigned>(box.w),
                                  static_cast<unsigned>(box.h), AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const auto pixel = [&](int x, int y) { return XGetPixel(image, x - box.x, y - box.y); };
        const Area bg = onScreen({BackgroundX, BackgroundY, 1, 1}, 0, 0);
        const unsigned long background = pixel(bg.x, bg.y);
        int count = 0;
        for (const BoxRegion* region : {&Image1, &Image3, &Image2}) {
            long differing = 0;
            for (const Area& part : region->parts) {
                const Area a = onScreen(part, GroupBox1.x, GroupBox1.y);
                for (int y = a.y; y < a.y + a.h; ++y)
                    for (int x = a.x; x < a.x + a.w; ++x)
                        differing += pixel(x, y) != background;
            }
            // A few pixels of a frame or a focus line are not a photograph.
            count += differing > 50;
        }
        XDestroyImage(image);
        return count;
    }

    Display* display_;
    double scale_;
    std::chrono::milliseconds quiet_;
    std::string title_;
    Window root_;
    int damageEvent_ = 0;
    Damage damage_ = 0;
    Window quiz_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    KeyCode enter_ = 0;
};

// Windows come and go while the tree is walked; a request on one that is gone fails harmlessly.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

void print(const char* kind, int question, std::optional<int> photos, std::optional<double> ms) {
    std::printf("%s %d ", kind, question);
    if (photos)
        std::printf("%d ", *photos);
    else
        std::printf("- ");
    if (ms)
        std::printf("%.1f\n", *ms);
    else
        std::printf("-\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long quiet = argc > 2 ? std::atol(argv[2]) : DefaultQuiet.count();
    const std::string title = argc > 3 ? argv[3] : "Kvetlor";
    if (argc > 4 || !(scale > 0) || quiet <= 0) {
        std::fprintf(stderr, "usage: %s [SCALE [QUIET_MS [TITLE]]]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    XSetErrorHandler(ignoreError);
    try {
        Session session(display, scale, std::chrono::milliseconds(quiet), title);
        // The start window's OK shows question 1; then each question takes an empty, wrong
        // answer (OK) and NEXT, and the last press goes to the result panel.
        auto [ms, photos] = session.press();
        print("question", 1, photos, ms);
        for (int question = 1; question <= 18; ++question) {
            ms = session.press().first;
            print("correction", question, std::nullopt, ms);
            std::tie(ms, photos) = session.press();
            if (question < 18)
                print("question", question + 1, photos, ms);
            else
                print("end", question, std::nullopt, ms);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        XCloseDisplay(display);
        return 1;
    }
    XCloseDisplay(display);
    return 0;
}
