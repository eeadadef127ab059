#pragma once

#include "pictures/JpegPicture.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace kvetlor {

class RegionWorker; // pictures/PictureBox.cpp

// A picture box: shows one JPEG picture centred and shrunk to fit (never enlarged), decoded at the
// size of its rectangle in device pixels and copied pixel for pixel on every paint. An empty box
// draws nothing, so its parent shows through.
class PictureBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool center READ Center WRITE setCenter)
    Q_PROPERTY(bool proportional READ Proportional WRITE setProportional)

public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    const JpegPicture& picture() const { return picture_; }
    // upright, when given, is the picture's decoded image as the box draws it at its decoded
    // size (made off this thread): a paint at that size copies it as it is.
    void setPicture(JpegPicture picture, QImage upright = QImage());
    // The image the box keeps for its paints, taken from it (to be let go of elsewhere): the box
    // makes it again at its next paint.
    QImage takeUpright() { return std::exchange(upright_, QImage()); }
    void clear() { setPicture(JpegPicture{}); }
    // The same photograph decoded ahead for a larger box (the enlarged view), which Copy hands
    // on in place of the picture. Dropped when the picture changes.
    const JpegPicture& enlarged() const { return enlarged_; }
    void setEnlarged(JpegPicture picture);

    bool Center() const { return center_; }
    void setCenter(bool on);
    bool Proportional() const { return proportional_; }
    void setProportional(bool on);

    // Where the picture is drawn in the box's client area.
    PictureRect pictureRect() const;

    // Where decoding takes the pixel memory from (none: fresh memory for each picture).
    void setImagePool(std::shared_ptr<ImagePool> pool) { pool_ = std::move(pool); }

    // Zoom, for a box that shows one photograph large (off by default): the wheel zooms about
    // the pointer, zoomKey() about the middle, from fitted up to the photograph's full
    // resolution (one of its pixels per device pixel), never beyond it nor below fitted; a drag
    // with the left button pans a zoomed picture, kept so that it leaves no gap on a side where
    // it is larger than what is seen of the box. The pixels shown zoomed are decoded for the
    // part in view on a worker thread; until they come, the fitted image is shown enlarged
    // smoothly. A changed picture is shown fitted again. Fitted, the box draws as any other; a
    // press and release is a click only when the pointer moved less than the platform's drag
    // distance between them.
    void setZoomable(bool on);
    // +, = (an unshifted + on many keyboards) and the keypad's + zoom in, - out, 0 back to
    // fitted; the arrows pan a zoomed picture. True when key was one of them and the box is
    // zoomable.
    bool zoomKey(int key);
    // Device pixels per pixel of the photograph as shown now, fitted or zoomed; 0 when empty.
    double zoom() const;
    bool zoomed() const { return zoom_.has_value(); }
    // Where the picture is drawn now, in the box's device pixels.
    QRect shownRect() const;
    // Whether every pixel in view of a zoomed picture is drawn from a region decoded for it.
    bool regionShown() const;

signals:
    // A left click on the box.
    void clicked();
    // The picture's decoding fault, told at the first paint of a box showing it, whether that
    // paint decoded it or the preparer's workers had already. Emitted once for a picture and all
    // its copies, after that paint has finished (queued), never from inside paintEvent, and
    // always while the box still shows that picture: a new picture set before the queued call
    // comes has the fault told first.
    void decodeFailed(const QString& message);
    // The zoom changed, in percent of the photograph's full resolution.
    void zoomChanged(int percent);
    // The pixels decoded for a zoomed view came and are drawn.
    void regionArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A zoomed view: device pixels per pixel of the photograph, and the rectangle the whole
    // photograph covers at that zoom, in the box's device pixels.
    struct Zoom {
        double scale = 0;
        QRect placed;
    };
    // Pixels decoded for a zoom: rect is where they lie in the photograph shown at scale.
    struct Region {
        QImage image;
        double scale = 0;
        QRect rect;
    };

    void tellFault();
    void paintZoomed(QPainter& painter);
    double ratio() const;
    // The part of the box that can be seen (a box may reach beyond its window), and the fitted
    // rectangle, in device pixels.
    QRect viewport() const;
    QRect fittedRect() const;
    double fittedScale() const;
    void zoomAt(double factor, QPointF anchor);
    void showFitted();
    void pan(QPoint by);
    void keepInView();
    void zoomMoved();
    void askRegion();
    // Called queued for each region the worker decoded.
    Q_INVOKABLE void takeRegion();
    void regionDecoded(const Region& region, std::uint64_t generation);
    void dropRegion();

    JpegPicture picture_;
    // What a paint copies: picture_'s decoded image (uprightFrom_) turned upright at the size
    // drawn, kept from paint to paint.
    QImage upright_;
    std::weak_ptr<const DecodedImage> uprightFrom_;
    // Found at a paint, to be told once that paint is over.
    std::optional<QString> fault_;
    JpegPicture enlarged_;
    std::shared_ptr<ImagePool> pool_;
    bool center_ = true;
    bool proportional_ = true;

    bool zoomable_ = false;
    std::optional<Zoom> zoom_;
    // Counts pictures set, so that a region decoded for an earlier one is dropped.
    std::uint64_t generation_ = 0;
    std::optional<Region> region_;
    // What is being decoded now: its scale and rectangle (no image yet).
    std::optional<Region> asked_;
    std::unique_ptr<RegionWorker> worker_;
    // A press not yet released, where it was and where the pointer was last; whether it has
    // become a drag.
    bool pressed_ = false;
    QPoint pressedAt_;
    QPoint lastAt_;
    bool dragging_ = false;
    // Wheel turns short of a notch (touchpads send small steps).
    int wheelAngle_ = 0;
};

// image as a box draws it at width x height device pixels: turned to its orientation, and
// scaled by the nearest pixel where the sizes differ. Null without the memory for it.
QImage DrawnImage(const DecodedImage& image, int width, int height);

// Draws source's rectangle with its top left at at, in bands of rows that the painting thread
// fills itself: never waiting for a thread that may not start. Any image of more than 95 rows is
// drawn so.
void DrawInBands(QPainter& painter, QPoint at, const QImage& source, const QRect& rect);

// to's picture becomes a copy of from's, sharing its bytes and, once decoded, its decoded image
// until to is painted at another size, when to decodes its own; or a copy of from's enlarged
// picture when it has one.
void Copy(const PictureBox& from, PictureBox& to);

} // namespace kvetlor
