#include "pictures/PictureBox.h"

#include "pictures/Mailbox.h"
#include "pictures/WorkerThreads.h"

#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

namespace kvetlor {

namespace {

// One notch of the wheel, or one key press.
constexpr double ZoomStep = 1.25;
constexpr int WheelNotch = 120;
// A zoom this close to a limit is at it: the steps multiply up without hitting it exactly.
constexpr double ZoomSlack = 1e-9;

} // namespace

QImage DrawnImage(const DecodedImage& image, int width, int height) {
    QImage drawn(width, height, QImage::Format_RGB32);
    // Out of memory: Qt gives a null image.
    if (!drawn.isNull())
        DrawNearest(image, width, height, reinterpret_cast<std::uint32_t*>(drawn.bits()),
                    drawn.bytesPerLine() / 4);
    return drawn;
}

// Qt 6's raster engine shares a fill of more than 95 rows out over its global thread pool and
// waits for the parts; where no thread can be started (a process at its memory or thread limit)
// a part handed to a thread that never started is never done, and the window would freeze here.
// A band of at most 64 rows is one part, filled on this thread.
void DrawInBands(QPainter& painter, QPoint at, const QImage& source, const QRect& rect) {
    constexpr int bandRows = 64;
    for (int y = 0; y < rect.height(); y += bandRows)
        painter.drawImage(
            QPoint(at.x(), at.y() + y), source,
            QRect(rect.x(), rect.y() + y, rect.width(), std::min(bandRows, rect.height() - y)));
}

// Decodes the regions a zoomed box asks for on a thread of its own, one at a time: a new request
// stops the one before within a row. What comes back reaches the box by a queued call, or not at
// all once the box is gone.
class RegionWorker {
public:
    explicit RegionWorker(PictureBox& box)
        : link_(std::make_shared<Link>(&box, "takeRegion")) {}
    ~RegionWorker() {
        link_->cut();
        stop();
    }
    RegionWorker(const RegionWorker&) = delete;
    RegionWorker& operator=(const RegionWorker&) = delete;

    template <class Deliver>
    void decode(JpegPicture picture, PixelSize whole, QRect rect, Deliver deliver) {
        stop();
        stop_ = std::make_shared<std::atomic<bool>>(false);
        threads_.run([picture = std::move(picture), whole, rect, deliver, stop = stop_,
                      link = link_] {
            const std::unique_ptr<DecodedImage> decoded = picture.decodeRegion(
                whole, {rect.x(), rect.y(), rect.width(), rect.height()}, stop.get());
            if (!decoded)
                return;
            // Turned upright here, so that a paint only copies it.
            QImage image = DrawnImage(*decoded, decoded->displayWidth(), decoded->displayHeight());
            if (image.isNull())
                return;
            link->post([deliver, image = std::move(image)] { deliver(image); });
        });
    }
    void stop() {
        if (stop_)
            stop_->store(true, std::memory_order_relaxed);
        stop_.reset();
    }
    // Frees image on the worker: a screenful takes a millisecond an input has not got.
    void release(QImage image) {
        if (!image.isNull())
            threads_.run([image = std::move(image)]() mutable { image = QImage(); });
    }

    // In the box's takeRegion(): the delivery of the region that call was queued for.
    std::optional<std::function<void()>> take() { return link_->take(); }

private:
    // How a decoded region reaches the box: the worker may finish after the box is gone.
    using Link = Mailbox<std::function<void()>>;

    std::shared_ptr<Link> link_;
    std::shared_ptr<std::atomic<bool>> stop_;
    // Last, so that it is destroyed first: its running task is stopped and finishes.
    WorkerThreads threads_{1};
};

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent) {}

PictureBox::~PictureBox() = default;

void PictureBox::setPicture(JpegPicture picture, QImage upright) {
    // A fault found at the last paint belongs to the picture going.
    tellFault();
    // The old picture goes first, so its decoded image is freed before the new one is decoded.
    enlarged_ = JpegPicture{};
    upright_ = QImage();
    uprightFrom_.reset();
    picture_ = std::move(picture);
    if (!upright.isNull()) {
        if (auto image = picture_.decodedImage(); image &&
                                                  image->displayWidth() == upright.width() &&
                                                  image->displayHeight() == upright.height()) {
            upright_ = std::move(upright);
            uprightFrom_ = image;
        }
    }
    // Shown fitted, and nothing decoded for the one before is wanted.
    ++generation_;
    zoom_.reset();
    dropRegion();
    update();
}

void PictureBox::setEnlarged(JpegPicture picture) {
    if (picture.sharesDataWith(picture_))
        enlarged_ = std::move(picture);
}

void PictureBox::setCenter(bool on) {
    if (center_ != on) {
        center_ = on;
        update();
    }
}

void PictureBox::setProportional(bool on) {
    if (proportional_ != on) {
        proportional_ = on;
        update();
    }
}

PictureRect PictureBox::pictureRect() const {
    return PlacePicture(picture_.width(), picture_.height(), width(), height(), center_,
                        proportional_);
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    if (zoom_) {
        QPainter painter(this);
        paintZoomed(painter);
        return;
    }
    // Placed by the file's full size, whatever size its image was decoded at.
    const PictureRect r = pictureRect();
    // The rectangle in device pixels: at a device pixel ratio above 1 it covers more pixels than
    // it has logical ones, and the image is decoded for those.
    QPainter painter(this);
    const QTransform toDevice = painter.deviceTransform();
    const QRectF onDevice = toDevice.mapRect(QRectF(r.x, r.y, r.w, r.h));
    const QPoint topLeft(qRound(onDevice.left()), qRound(onDevice.top()));
    const int dw = qRound(onDevice.right()) - topLeft.x();
    const int dh = qRound(onDevice.bottom()) - topLeft.y();
    // A rectangle too small to show anything still decodes (at one pixel), so that a fault is
    // told at the first paint as in any other box.
    const PixelSize shown{std::max(dw, 1), std::max(dh, 1)};
    if (const auto held = picture_.decodedImage();
        held && picture_.state() == JpegPicture::State::Decoded) {
        // Decoded for another size (a copy from a smaller box, or the box resized): this box
        // decodes its own. A pixel either way is the rounding of a rectangle's edges at a device
        // pixel ratio that is not whole, where the box lies in its window; that is drawn as it
        // is. A picture that failed keeps what it has, never decoded again.
        const PixelSize want = picture_.decodeSizeFor(shown);
        if (std::abs(held->displayWidth() - want.width) > 1 ||
            std::abs(held->displayHeight() - want.height) > 1)
            picture_ = picture_.resizedFor();
    }
    const DecodedImage* image = picture_.decode(pool_.get(), shown);
    if (auto error = picture_.takeDecodeError()) {
        // Reported once the paint is over: a modal box opened from inside paintEvent would
        // re-enter painting.
        fault_ = QString::fromStdString(*error);
        QMetaObject::invokeMethod(this, &PictureBox::tellFault, Qt::QueuedConnection);
    }
    if (!image || image->width <= 0 || image->height <= 0 || dw <= 0 || dh <= 0)
        return;
    // Decoded at this size, the image is copied pixel for pixel (turned to its orientation);
    // only a picture smaller than its rectangle in device pixels, or one that failed while
    // decoding for another size, is scaled here, by the nearest pixel. Made once for the
    // picture and size, and kept for the next paints.
    if (upright_.isNull() || uprightFrom_.lock().get() != image || upright_.width() != dw ||
        upright_.height() != dh) {
        upright_ = QImage();
        uprightFrom_.reset();
        QImage scaled = DrawnImage(*image, dw, dh);
        // Out of memory: nothing is drawn.
        if (scaled.isNull())
            return;
        upright_ = std::move(scaled);
        uprightFrom_ = picture_.decodedImage();
    }
    // Painting in device coordinates, so the image is copied pixel for pixel.
    painter.setWorldTransform(toDevice.inverted());
    DrawInBands(painter, topLeft, upright_, upright_.rect());
}

void PictureBox::tellFault() {
    if (fault_)
        emit decodeFailed(*std::exchange(fault_, std::nullopt));
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        dragging_ = false;
        pressedAt_ = lastAt_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (zoomable_ && pressed_ && (event->buttons() & Qt::LeftButton)) {
        if (!dragging_ && (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            const QPointF by = QPointF(at - lastAt_) * ratio();
            pan(by.toPoint());
            lastAt_ = at;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool dragged = zoomable_ && dragging_;
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        dragging_ = false;
    }
    if (event->button() == Qt::LeftButton && !dragged &&
        rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void PictureBox::wheelEvent(QWheelEvent* event) {
    if (!zoomable_) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / WheelNotch;
    wheelAngle_ -= notches * WheelNotch;
    if (notches != 0)
        zoomAt(std::pow(ZoomStep, notches), event->position() * ratio());
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (zoom_) {
        keepInView();
        askRegion();
    }
}

void PictureBox::setZoomable(bool on) {
    zoomable_ = on;
    if (!on)
        showFitted();
}

bool PictureBox::zoomKey(int key) {
    if (!zoomable_)
        return false;
    const QRect view = viewport();
    // An arrow moves the view by a tenth of what is seen.
    const int across = std::max(view.width() / 10, 1);
    const int down = std::max(view.height() / 10, 1);
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(ZoomStep, QRectF(view).center());
        return true;
    case Qt::Key_Minus:
        zoomAt(1 / ZoomStep, QRectF(view).center());
        return true;
    case Qt::Key_0:
        showFitted();
        return true;
    case Qt::Key_Left:
        pan({across, 0});
        return true;
    case Qt::Key_Right:
        pan({-across, 0});
        return true;
    case Qt::Key_Up:
        pan({0, down});
        return true;
    case Qt::Key_Down:
        pan({0, -down});
        return true;
    default:
        return false;
    }
}

double PictureBox::ratio() const {
    return devicePixelRatioF();
}

QRect PictureBox::viewport() const {
    QRect seen = rect();
    if (const QWidget* parent = parentWidget())
        seen &= QRect(mapFromParent(QPoint(0, 0)), parent->size());
    const QRectF device = QRectF(seen.topLeft() * ratio(), QSizeF(seen.size()) * ratio());
    return QRect(QPoint(qRound(device.left()), qRound(device.top())),
                 QPoint(qRound(device.right()) - 1, qRound(device.bottom()) - 1));
}

QRect PictureBox::fittedRect() const {
    const PictureRect r = pictureRect();
    const double k = ratio();
    return QRect(QPoint(qRound(r.x * k), qRound(r.y * k)),
                 QPoint(qRound((r.x + r.w) * k) - 1, qRound((r.y + r.h) * k) - 1));
}

double PictureBox::fittedScale() const {
    if (picture_.empty())
        return 0;
    const QRect fitted = fittedRect();
    return std::min(static_cast<double>(fitted.width()) / picture_.width(),
                    static_cast<double>(fitted.height()) / picture_.height());
}

double PictureBox::zoom() const {
    return zoom_ ? zoom_->scale : fittedScale();
}

QRect PictureBox::shownRect() const {
    return zoom_ ? zoom_->placed : fittedRect();
}

bool PictureBox::regionShown() const {
    if (!zoom_ || !region_ || region_->scale != zoom_->scale)
        return false;
    const QRect seen = (viewport() & zoom_->placed).translated(-zoom_->placed.topLeft());
    return region_->rect.contains(seen);
}

void PictureBox::zoomAt(double factor, QPointF anchor) {
    // Zoomed from the fitted image, so only once it is there.
    if (!zoomable_ || picture_.empty() || picture_.state() != JpegPicture::State::Decoded)
        return;
    const double fitted = fittedScale();
    // A photograph shown at its full resolution already (or beyond: never enlarged, it may
    // cover more device pixels than it has) cannot be zoomed.
    if (fitted <= 0 || fitted >= 1)
        return;
    const double from = zoom();
    double to = std::clamp(from * factor, fitted, 1.0);
    if (to > 1 - ZoomSlack)
        to = 1;
    if (to == from)
        return;
    if (to < fitted * (1 + ZoomSlack)) {
        showFitted();
        return;
    }
    // The point of the photograph under the anchor stays there.
    const QRect placed = shownRect();
    const double u = (anchor.x() - placed.x()) / placed.width();
    const double v = (anchor.y() - placed.y()) / placed.height();
    const QSize size(std::max(1, static_cast<int>(std::lround(picture_.width() * to))),
                     std::max(1, static_cast<int>(std::lround(picture_.height() * to))));
    const QPoint origin(static_cast<int>(std::lround(anchor.x() - u * size.width())),
                        static_cast<int>(std::lround(anchor.y() - v * size.height())));
    zoom_ = Zoom{to, QRect(origin, size)};
    keepInView();
    zoomMoved();
    emit zoomChanged(static_cast<int>(std::lround(to * 100)));
}

void PictureBox::showFitted() {
    if (!zoom_)
        return;
    zoom_.reset();
    dropRegion();
    update();
    emit zoomChanged(static_cast<int>(std::lround(zoom() * 100)));
}

void PictureBox::pan(QPoint by) {
    if (!zoom_)
        return;
    const QRect before = zoom_->placed;
    zoom_->placed.translate(by);
    keepInView();
    if (zoom_->placed != before)
        zoomMoved();
}

// Larger than the view along a side, the photograph covers it; smaller, it is centred in the box
// as a fitted one is, but kept within the view.
void PictureBox::keepInView() {
    if (!zoom_)
        return;
    const QRect view = viewport();
    const QSize box = (QSizeF(size()) * ratio()).toSize();
    const auto place = [](int at, int length, int start, int seen, int whole) {
        if (length > seen)
            return std::clamp(at, start + seen - length, start);
        return std::clamp((whole - length) / 2, start, start + seen - length);
    };
    QRect& placed = zoom_->placed;
    placed.moveTo(place(placed.x(), placed.width(), view.x(), view.width(), box.width()),
                  place(placed.y(), placed.height(), view.y(), view.height(), box.height()));
}

void PictureBox::zoomMoved() {
    update();
    askRegion();
}

// Asks for the pixels in view, and a margin around them for the next small moves, unless the
// region held or the one being decoded has them.
void PictureBox::askRegion() {
    if (!zoom_)
        return;
    const QRect view = viewport();
    const QRect whole(QPoint(0, 0), zoom_->placed.size());
    const QRect seen = (view & zoom_->placed).translated(-zoom_->placed.topLeft());
    if (seen.isEmpty())
        return;
    const auto covers = [&](const std::optional<Region>& r) {
        return r && r->scale == zoom_->scale && r->rect.contains(seen);
    };
    if (covers(region_)) {
        if (worker_ && asked_)
            worker_->stop();
        asked_.reset();
        return;
    }
    if (covers(asked_))
        return;
    const QRect wanted =
        seen.adjusted(-view.width() / 8, -view.height() / 8, view.width() / 8, view.height() / 8) &
        whole;
    if (!worker_)
        worker_ = std::make_unique<RegionWorker>(*this);
    asked_ = Region{QImage(), zoom_->scale, wanted};
    const Region asked = *asked_;
    worker_->decode(picture_, {whole.width(), whole.height()}, wanted,
                    [this, asked, generation = generation_](const QImage& image) {
                        regionDecoded(Region{image, asked.scale, asked.rect}, generation);
                    });
}

void PictureBox::regionDecoded(const Region& region, std::uint64_t generation) {
    if (asked_ && asked_->scale == region.scale && asked_->rect == region.rect)
        asked_.reset();
    if (generation != generation_ || !zoom_ || zoom_->scale != region.scale) {
        worker_->release(region.image);
        return;
    }
    if (region_)
        worker_->release(std::exchange(region_->image, QImage()));
    region_ = region;
    update();
    emit regionArrived();
    // The view may have moved on while it was decoded.
    askRegion();
}

void PictureBox::takeRegion() {
    if (!worker_)
        return;
    if (const auto deliver = worker_->take())
        (*deliver)();
}

void PictureBox::dropRegion() {
    asked_.reset();
    if (!worker_)
        return;
    worker_->stop();
    if (region_)
        worker_->release(std::exchange(region_->image, QImage()));
    region_.reset();
}

void PictureBox::paintZoomed(QPainter& painter) {
    const QTransform toDevice = painter.deviceTransform();
    const QPointF corner = toDevice.map(QPointF(0, 0));
    const QPoint base(qRound(corner.x()), qRound(corner.y()));
    painter.setWorldTransform(toDevice.inverted());
    const QRect placed = zoom_->placed;
    const QRect visible = viewport() & placed;
    if (visible.isEmpty())
        return;
    const QRect seen = visible.translated(-placed.topLeft());
    const bool fromRegion = region_ && region_->scale == zoom_->scale;
    if (!(fromRegion && region_->rect.contains(seen))) {
        // Until its pixels come, the fitted image enlarged smoothly.
        const std::shared_ptr<const DecodedImage> fitted = picture_.decodedImage();
        if (!fitted || fitted->width <= 0 || fitted->height <= 0)
            return;
        QImage enlarged(visible.size(), QImage::Format_RGB32);
        if (enlarged.isNull())
            return;
        const double kx = static_cast<double>(fitted->displayWidth()) / placed.width();
        const double ky = static_cast<double>(fitted->displayHeight()) / placed.height();
        DrawSmooth(*fitted, {seen.x() * kx, seen.y() * ky, seen.width() * kx, seen.height() * ky},
                   enlarged.width(), enlarged.height(),
                   reinterpret_cast<std::uint32_t*>(enlarged.bits()), enlarged.bytesPerLine() / 4);
        DrawInBands(painter, base + visible.topLeft(), enlarged, enlarged.rect());
    }
    if (fromRegion) {
        const QRect overlap = seen & region_->rect;
        if (!overlap.isEmpty())
            DrawInBands(painter, base + placed.topLeft() + overlap.topLeft(), region_->image,
                        overlap.translated(-region_->rect.topLeft()));
    }
}

void Copy(const PictureBox& from, PictureBox& to) {
    to.setPicture(from.enlarged().isNull() ? from.picture() : from.enlarged());
}

} // namespace kvetlor
