#include "pictures/PictureBox.h"

#include "Fixtures.h"
#include "pictures/PictureError.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace kvetlor {
namespace {

using testing::Bytes;
using testing::TempDir;

// What the box shows, painted offscreen over a magenta parent so that "nothing" is visible.
QImage Shot(PictureBox& box) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    parent.setPalette(palette);
    parent.resize(box.size());
    QWidget* oldParent = box.parentWidget();
    const QPoint oldPos = box.pos();
    box.setParent(&parent);
    box.move(0, 0);
    box.show();
    const QImage image = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    box.setParent(oldParent);
    box.move(oldPos);
    return image;
}

bool Near(QRgb a, QRgb b, int tolerance = 24) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class PictureBoxTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path photo(const std::string& name, int w, int h) const {
        return dir.write(name, EncodeJpeg(testing::Quadrants(w, h), {95, false, false, false}));
    }
};

TEST_F(PictureBoxTest, DrawsTheFittedPictureAndNothingElse) {
    PictureBox box;
    box.resize(100, 60);
    Load(box, photo("a.jpg", 200, 100));
    EXPECT_EQ(box.pictureRect(), (PictureRect{0, 5, 100, 50}));
    const QImage shot = Shot(box);
    EXPECT_TRUE(Near(shot.pixel(2, 2), qRgb(255, 0, 255))) << "above the picture";
    EXPECT_TRUE(Near(shot.pixel(10, 10), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(shot.pixel(90, 10), qRgb(0, 255, 0)));
    EXPECT_TRUE(Near(shot.pixel(10, 50), qRgb(0, 0, 255)));
    EXPECT_TRUE(Near(shot.pixel(90, 50), qRgb(255, 255, 255)));
    EXPECT_TRUE(Near(shot.pixel(50, 57), qRgb(255, 0, 255))) << "below the picture";
}

} // namespace
} // namespace kvetlor

int main(int argc, char** argv) {
    // Offscreen also when run by hand or listed at build time: the tests read back pixels, not
    // a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
