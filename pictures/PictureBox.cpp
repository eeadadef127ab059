#include "pictures/PictureBox.h"

#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

namespace kvetlor {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent) {}

void PictureBox::setPicture(JpegPicture picture) {
    // The old picture goes first, so its decoded image is freed before the new one is decoded.
    picture_ = std::move(picture);
    update();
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
    const DecodedImage* image = picture_.decode(pool_.get());
    if (auto error = picture_.takeDecodeError()) {
        // Reported once the paint is over: a modal box opened from inside paintEvent would
        // re-enter painting.
        QMetaObject::invokeMethod(
            this, [this, message = QString::fromStdString(*error)] { emit decodeFailed(message); },
            Qt::QueuedConnection);
    }
    if (!image || image->width <= 0 || image->height <= 0)
        return;
    const PictureRect r = PlacePicture(image->displayWidth(), image->displayHeight(), width(),
                                       height(), center_, proportional_);
    if (r.w <= 0 || r.h <= 0)
        return;
    // Scaled afresh on every paint, from the full-size image, straight to device pixels: at a
    // device pixel ratio above 1 the picture's rectangle covers more pixels than it has logical
    // ones, and each of them gets its own nearest source pixel. The scaled pixels are not kept.
    QPainter painter(this);
    const QTransform toDevice = painter.deviceTransform();
    const QRectF onDevice = toDevice.mapRect(QRectF(r.x, r.y, r.w, r.h));
    const QPoint topLeft(qRound(onDevice.left()), qRound(onDevice.top()));
    const int dw = qRound(onDevice.right()) - topLeft.x();
    const int dh = qRound(onDevice.bottom()) - topLeft.y();
    if (dw <= 0 || dh <= 0)
        return;
    QImage scaled(dw, dh, QImage::Format_RGB32);
    // Out of memory: Qt gives a null image, and nothing is drawn.
    if (scaled.isNull())
        return;
    DrawNearest(*image, dw, dh, reinterpret_cast<std::uint32_t*>(scaled.bits()),
                scaled.bytesPerLine() / 4);
    // Painting in device coordinates, so the image is copied pixel for pixel.
    painter.setWorldTransform(toDevice.inverted());
    painter.drawImage(topLeft, scaled);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void Copy(const PictureBox& from, PictureBox& to) {
    to.setPicture(from.picture());
}

} // namespace kvetlor
