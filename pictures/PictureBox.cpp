#include "pictures/PictureBox.h"

#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kvetlor {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent) {}

void PictureBox::setPicture(JpegPicture picture) {
    // A fault found at the last paint belongs to the picture going.
    tellFault();
    // The old picture goes first, so its decoded image is freed before the new one is decoded.
    enlarged_ = JpegPicture{};
    picture_ = std::move(picture);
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
    // decoding for another size, is scaled here, by the nearest pixel.
    QImage scaled(dw, dh, QImage::Format_RGB32);
    // Out of memory: Qt gives a null image, and nothing is drawn.
    if (scaled.isNull())
        return;
    DrawNearest(*image, dw, dh, reinterpret_cast<std::uint32_t*>(scaled.bits()),
                scaled.bytesPerLine() / 4);
    // Painting in device coordinates, so the image is copied pixel for pixel.
    painter.setWorldTransform(toDevice.inverted());
    // Qt 6's raster engine shares a fill of more than 95 rows out over its global thread pool and
    // waits for the parts; where no thread can be started (a process at its memory or thread
    // limit) a part handed to a thread that never started is never done, and the window would
    // freeze here. A band of at most 64 rows is one part, filled on this thread.
    constexpr int bandRows = 64;
    for (int y = 0; y < dh; y += bandRows)
        painter.drawImage(QPoint(topLeft.x(), topLeft.y() + y), scaled,
                          QRect(0, y, dw, std::min(bandRows, dh - y)));
}

void PictureBox::tellFault() {
    if (fault_)
        emit decodeFailed(*std::exchange(fault_, std::nullopt));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void Copy(const PictureBox& from, PictureBox& to) {
    to.setPicture(from.enlarged().isNull() ? from.picture() : from.enlarged());
}

} // namespace kvetlor
