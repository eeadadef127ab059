#pragma once

#include "pictures/JpegPicture.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace kvetlor {

// A picture box: shows one JPEG picture centred and shrunk to fit (never enlarged), decoded at the
// size of its rectangle in device pixels and copied pixel for pixel on every paint. An empty box
// draws nothing, so its parent shows through.
class PictureBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool center READ Center WRITE setCenter)
    Q_PROPERTY(bool proportional READ Proportional WRITE setProportional)

public:
    explicit PictureBox(QWidget* parent = nullptr);

    const JpegPicture& picture() const { return picture_; }
    void setPicture(JpegPicture picture);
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

signals:
    // A left click on the box.
    void clicked();
    // The picture's decoding fault, told at the first paint of a box showing it, whether that
    // paint decoded it or the preparer's workers had already. Emitted once for a picture and all
    // its copies, after that paint has finished (queued), never from inside paintEvent, and
    // always while the box still shows that picture: a new picture set before the queued call
    // comes has the fault told first.
    void decodeFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tellFault();

    JpegPicture picture_;
    // Found at a paint, to be told once that paint is over.
    std::optional<QString> fault_;
    JpegPicture enlarged_;
    std::shared_ptr<ImagePool> pool_;
    bool center_ = true;
    bool proportional_ = true;
};

// to's picture becomes a copy of from's, sharing its bytes and, once decoded, its decoded image
// until to is painted at another size, when to decodes its own; or a copy of from's enlarged
// picture when it has one.
void Copy(const PictureBox& from, PictureBox& to);

} // namespace kvetlor
