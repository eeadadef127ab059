// The baseline of bench/press-latency: a bare Qt window laid out as the quiz window's photographs,
// that swaps in the next plant's photographs at each Enter press, all decoded and scaled to their
// boxes before the first press. What is left of its press is the key's way through the X server,
// one paint and its copy to the server; the quiz's prepared press is measured against it.
//
// Usage: kvetlor_press_baseline FOLDER
// FOLDER holds obr/0, obr/2 and obr/3, as the sample set does; the window is titled
// "Kvetlor press baseline".
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// The quiz window's size and the places of its photographs' group box and boxes, Image2 last so
// that it lies above the other two.
constexpr QSize WindowSize(1018, 589);
constexpr QRect GroupBox1(8, 16, 785, 553);
constexpr std::array<QRect, 3> Boxes{
    {{11, 16, 335, 529}, {352, 16, 409, 529}, {248, 320, 249, 238}}};
// The boxes' sets, in the order of Boxes, and the plants of a round.
constexpr std::array<const char*, 3> Sets{"0", "2", "3"};
constexpr int Plants = 18;

// A box that paints an image already at its size, centred, and nothing else.
class Photo : public QWidget {
public:
    using QWidget::QWidget;
    void setImage(const QImage& image) {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull())
            return;
        const QSizeF size = image_.deviceIndependentSize();
        QPainter painter(this);
        painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                          image_);
    }

private:
    QImage image_;
};

// Read and fitted into a box of size (never enlarged) at the screen's pixels, in the format the
// backing store paints from, so that a paint copies it pixel for pixel; a missing file is a null
// image, a box the plant has no photograph for.
QImage decodedFor(const QString& path, QSize size, qreal pixelRatio) {
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    const QSize full = reader.size();
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize();
    if (full.width() > pixels.width() || full.height() > pixels.height())
        reader.setScaledSize(full.scaled(pixels, Qt::KeepAspectRatio));
    QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

class BaselineWindow : public QWidget {
public:
    explicit BaselineWindow(const QString& folder) {
        setWindowTitle(QStringLiteral("Kvetlor press baseline"));
        setFixedSize(WindowSize);
        auto* group = new QGroupBox(this);
        group->setGeometry(GroupBox1);
        for (std::size_t i = 0; i < Boxes.size(); ++i) {
            boxes_[i] = new Photo(group);
            boxes_[i]->setGeometry(Boxes[i]);
        }
        for (int plant = 0; plant < Plants; ++plant) {
            std::array<QImage, 3> images;
            for (std::size_t i = 0; i < Sets.size(); ++i)
                images[i] =
                    decodedFor(QStringLiteral("%1/obr/%2/%3.jpg").arg(folder, Sets[i]).arg(plant),
                               Boxes[i].size(), devicePixelRatio());
            plants_.push_back(images);
        }
        showPlant();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return)
            return QWidget::keyPressEvent(event);
        next_ = (next_ + 1) % plants_.size();
        showPlant();
    }

private:
    void showPlant() {
        for (std::size_t i = 0; i < boxes_.size(); ++i)
            boxes_[i]->setImage(plants_[next_][i]);
    }

    std::array<Photo*, 3> boxes_{};
    std::vector<std::array<QImage, 3>> plants_;
    std::size_t next_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    BaselineWindow window(QString::fromLocal8Bit(argv[1]));
    window.show();
    return QApplication::exec();
}
