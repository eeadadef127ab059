#include "pictures/PictureBox.h"

#include "Fixtures.h"
#include "LowMemory.h"
#include "QtFixtures.h"
#include "pictures/PictureError.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvetlor {
namespace {

using testing::Bytes;
using testing::Load;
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
    QImage image = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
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

TEST_F(PictureBoxTest, EmptyPictureLetsTheParentShowThrough) {
    PictureBox box;
    box.resize(40, 30);
    Load(box, photo("a.jpg", 20, 20));
    box.clear();
    EXPECT_TRUE(box.picture().isNull());
    const QImage shot = Shot(box);
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            ASSERT_TRUE(Near(shot.pixel(x, y), qRgb(255, 0, 255))) << x << "," << y;
}

// A box keeps only the image of its fitted rectangle. A copy into a box of the same size shares
// it; a copy into a larger box shares the file and decodes its own, at the larger size.
TEST_F(PictureBoxTest, DecodedOnceAtItsSizeAndACopyElsewhereDecodesItsOwn) {
    PictureBox box;
    PictureBox same;
    PictureBox view;
    box.resize(60, 50);
    same.resize(60, 50);
    view.resize(300, 200);
    Load(box, photo("a.jpg", 120, 80));
    EXPECT_EQ(box.picture().state(), JpegPicture::State::HeaderRead);
    for (int i = 0; i < 3; ++i)
        Shot(box);
    const auto decoded = box.picture().decodedImage();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, 60);
    EXPECT_EQ(decoded->height, 40);

    Copy(box, same);
    Shot(same);
    EXPECT_EQ(same.picture().decodedImage(), decoded);
    Copy(box, view);
    EXPECT_TRUE(view.picture().sharesDataWith(box.picture()));
    const QImage shot = Shot(view);
    EXPECT_TRUE(Near(shot.pixel(100, 70), qRgb(255, 0, 0))) << "shown at its own size";
    ASSERT_NE(view.picture().decodedImage(), nullptr);
    EXPECT_EQ(view.picture().decodedImage()->width, 120) << "never enlarged";
    Shot(box);
    Shot(view);
    EXPECT_EQ(box.picture().decodeCount(), 2);
    EXPECT_EQ(box.picture().decodedImage(), decoded);
}

TEST_F(PictureBoxTest, CopyBeforeTheFirstPaintStillDecodesOnce) {
    PictureBox box;
    PictureBox view;
    box.resize(60, 40);
    view.resize(60, 40);
    Load(box, photo("a.jpg", 120, 80));
    Copy(box, view);
    Shot(view);
    Shot(box);
    EXPECT_EQ(box.picture().decodeCount(), 1);
    EXPECT_EQ(box.picture().decodedImage(), view.picture().decodedImage());
}

TEST_F(PictureBoxTest, CopyingAnEmptyPictureEmptiesTheTarget) {
    PictureBox empty;
    PictureBox view;
    Load(view, photo("a.jpg", 20, 20));
    Copy(empty, view);
    EXPECT_TRUE(view.picture().isNull());
}

TEST_F(PictureBoxTest, NewPictureReplacesTheOldBeforeDecoding) {
    PictureBox box;
    box.resize(60, 40);
    Load(box, photo("a.jpg", 120, 80));
    Shot(box);
    std::weak_ptr<const DecodedImage> old = box.picture().decodedImage();
    ASSERT_FALSE(old.expired());
    Load(box, photo("b.jpg", 120, 80));
    EXPECT_TRUE(old.expired()) << "the old decoded image is freed as soon as it is replaced";
    EXPECT_EQ(box.picture().state(), JpegPicture::State::HeaderRead);
}

TEST_F(PictureBoxTest, FailedLoadKeepsThePreviousPicture) {
    PictureBox box;
    Load(box, photo("a.jpg", 20, 20));
    const JpegPicture before = box.picture();
    EXPECT_THROW(Load(box, dir.path() / "missing.jpg"), PictureError);
    EXPECT_THROW(Load(box, dir.write("bad.jpg", Bytes{'n', 'o'})), PictureError);
    EXPECT_TRUE(box.picture().sharesDataWith(before));
}

TEST_F(PictureBoxTest, DecodeFaultIsSignalledOnceAfterThePaint) {
    PictureBox box;
    PictureBox view;
    box.resize(40, 30);
    view.resize(40, 30);
    Load(box, dir.write("empty.jpg", Bytes{}));
    Copy(box, view);
    QSignalSpy boxSpy(&box, &PictureBox::decodeFailed);
    QSignalSpy viewSpy(&view, &PictureBox::decodeFailed);
    Shot(box);
    EXPECT_EQ(boxSpy.count(), 0) << "not from inside the paint";
    QCoreApplication::processEvents();
    ASSERT_EQ(boxSpy.count(), 1);
    EXPECT_EQ(boxSpy.at(0).at(0).toString(), QString("JPEG error #42"));
    Shot(box);
    Shot(view);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxSpy.count() + viewSpy.count(), 1);
    EXPECT_EQ(box.picture().decodeCount(), 1);

    // Another picture set before the queued report comes (a key pressed in between): the fault
    // is told first, while the box still shows the picture it belongs to, and only then.
    Load(box, dir.write("empty2.jpg", Bytes{}));
    const JpegPicture faulty = box.picture();
    Shot(box);
    bool whileShown = false;
    QObject scope;
    QObject::connect(&box, &PictureBox::decodeFailed, &scope,
                     [&] { whileShown = box.picture().sharesImageWith(faulty); });
    Load(box, photo("good.jpg", 40, 30));
    EXPECT_EQ(boxSpy.count(), 2);
    EXPECT_TRUE(whileShown);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxSpy.count(), 2);
}

TEST_F(PictureBoxTest, GreyscaleIsDrawnInGrey) {
    PictureBox box;
    box.resize(64, 16);
    const RawImage ramp =
        testing::MakeGrey(256, 64, [](int x, int) { return static_cast<std::uint8_t>(x); });
    Load(box, dir.write("grey.jpg", EncodeJpeg(ramp, {95, false, false, false})));
    const QImage shot = Shot(box);
    for (int x = 0; x < 64; x += 7) {
        const QRgb p = shot.pixel(x, 8);
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x;
        EXPECT_NEAR(qRed(p), 4 * x + 2, 4) << x;
    }
}

TEST_F(PictureBoxTest, ResizedBoxDecodesForItsNewSize) {
    PictureBox box;
    box.resize(100, 60);
    Load(box, photo("a.jpg", 200, 100));
    Shot(box);
    box.resize(40, 100);
    EXPECT_EQ(box.pictureRect(), (PictureRect{0, 40, 40, 20}));
    const QImage shot = Shot(box);
    EXPECT_TRUE(Near(shot.pixel(5, 45), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(shot.pixel(35, 55), qRgb(255, 255, 255)));
    EXPECT_TRUE(Near(shot.pixel(20, 30), qRgb(255, 0, 255))) << "above the picture";
    EXPECT_EQ(box.picture().decodeCount(), 2);
    ASSERT_NE(box.picture().decodedImage(), nullptr);
    EXPECT_EQ(box.picture().decodedImage()->width, 40);
}

// The drawn rectangle is FitRect of the file's full size, in device pixels at any ratio, to the
// pixel: every device pixel inside it is the picture's, every one outside the parent's. The box
// decodes for exactly that rectangle and copies the image into it pixel for pixel.
TEST_F(PictureBoxTest, DrawsFitRectToThePixelAtAnyPixelRatio) {
    struct Case {
        int w, h, cw, ch;
    };
    const Case cases[] = {
        {1600, 1200, 335, 529}, {300, 200, 335, 529}, {1024, 768, 500, 300}, {120, 90, 120, 90},
        {130, 40, 120, 90},     {400, 400, 160, 90},  {301, 203, 120, 90},   {90, 700, 409, 529},
    };
    // Detail in every pixel, so that a pixel drawn from the wrong place shows.
    const auto detail = [](int x, int y) {
        return std::uint32_t(((x * 37 + y * 11) % 200 + 20) << 16 | (x * 5 % 200 + 20) << 8 |
                             (y * 3 % 200 + 20));
    };
    for (const Case& c : cases) {
        const auto file =
            dir.write(std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg",
                      EncodeJpeg(testing::MakeRgb(c.w, c.h, detail), {95, false, false, false}));
        for (const double ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(::testing::Message()
                         << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch << " at " << ratio);
            PictureBox box;
            box.resize(c.cw, c.ch);
            Load(box, file);
            const PictureRect r = FitRect(c.w, c.h, c.cw, c.ch);
            ASSERT_EQ(box.pictureRect(), r);
            QImage target(qCeil(c.cw * ratio), qCeil(c.ch * ratio), QImage::Format_RGB32);
            target.setDevicePixelRatio(ratio);
            // The first paint decodes; the second draws what was decoded.
            for (int paint = 0; paint < 2; ++paint) {
                target.fill(qRgb(255, 0, 255));
                box.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
            }

            const int left = qRound(r.x * ratio);
            const int top = qRound(r.y * ratio);
            const int dw = qRound((r.x + r.w) * ratio) - left;
            const int dh = qRound((r.y + r.h) * ratio) - top;
            ASSERT_EQ(FittedDeviceSize(c.w, c.h, c.cw, c.ch, ratio), (PixelSize{dw, dh}));
            const auto image = box.picture().decodedImage();
            ASSERT_NE(image, nullptr);
            // The file's own size where the rectangle at this ratio is larger: never enlarged
            // in the decode, only in the drawing.
            const PixelSize decoded{std::min(dw, c.w), std::min(dh, c.h)};
            ASSERT_EQ((PixelSize{image->width, image->height}), decoded);
            std::vector<std::uint32_t> drawn(static_cast<std::size_t>(dw * dh));
            DrawNearest(*image, dw, dh, drawn.data(), dw);
            int wrong = 0;
            for (int y = 0; y < target.height(); ++y)
                for (int x = 0; x < target.width(); ++x) {
                    const bool inside = x >= left && x < left + dw && y >= top && y < top + dh;
                    const QRgb want =
                        inside ? drawn[static_cast<std::size_t>((y - top) * dw + x - left)]
                               : qRgb(255, 0, 255);
                    wrong += target.pixel(x, y) != want;
                }
            EXPECT_EQ(wrong, 0) << "of " << target.width() * target.height() << " device pixels";
        }
    }
}

TEST_F(PictureBoxTest, LeftClickEmitsClicked) {
    PictureBox box;
    box.resize(40, 30);
    QSignalSpy spy(&box, &PictureBox::clicked);
    QTest::mouseClick(&box, Qt::RightButton);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PictureBoxTest, SettingsChangeThePlace) {
    PictureBox box;
    box.resize(100, 60);
    Load(box, photo("a.jpg", 200, 100));
    box.setCenter(false);
    EXPECT_EQ(box.pictureRect(), (PictureRect{0, 0, 100, 50}));
    box.setProportional(false);
    EXPECT_EQ(box.pictureRect(), (PictureRect{0, 0, 200, 100}));
    const QImage shot = Shot(box);
    EXPECT_TRUE(Near(shot.pixel(90, 40), qRgb(255, 0, 0))) << "drawn at its own size, clipped";
}

TEST_F(PictureBoxTest, PaintWithoutMemoryForTheScaledImageDrawsNothing) {
    if (!testing::LowMemorySupported())
        GTEST_SKIP() << "a sanitizer's allocator cannot fail an allocation";
    // 36 MB decoded, then 144 MB to scale into, with 100 MB to spare.
    const Bytes grey = testing::RealPhoto(6000, 6000, {.grey = true});
    PictureBox box;
    box.resize(6000, 6000);
    box.setPicture(JpegPicture::FromBytes(grey));
    QImage target(4, 4, QImage::Format_RGB32);
    EXPECT_TRUE(testing::RunWithAddressSpaceLimit(100, [&] {
        target.fill(Qt::magenta);
        // Without the window's background: what the box itself paints, or nothing.
        box.render(&target, {}, {}, QWidget::DrawChildren);
        return box.picture().decodedImage() != nullptr && target.pixel(1, 1) == qRgb(255, 0, 255);
    }));
}

// The pixels decoded for a zoomed box come back from its worker in an order ThreadSanitizer sees,
// not only through Qt's event queue, which it cannot see into.
TEST_F(PictureBoxTest, AZoomedRegionIsHandedBackInAnOrderTheSanitizerSees) {
    PictureBox box;
    box.resize(100, 60);
    box.setZoomable(true);
    Load(box, photo("a.jpg", 800, 480));
    // Zoomed from the fitted image, which the first paint decodes.
    box.grab();
    box.zoomKey(Qt::Key_Plus);
    ASSERT_TRUE(box.zoomed());
    EXPECT_TRUE(testing::DeliverQueuedCalls(box, [&] { return box.regionShown(); }))
        << "no region within 20 s";
}

// Qt's raster engine can share a large fill out over helper threads and wait for them; where no
// thread can be started (a process at its memory limit) that wait would never end.
TEST_F(PictureBoxTest, PaintsWhereNoThreadCanBeStarted) {
    if (!testing::LowMemorySupported())
        GTEST_SKIP() << "a sanitizer's allocator cannot fail an allocation";
    PictureBox box;
    box.resize(640, 480);
    box.setPicture(JpegPicture::FromBytes(testing::RealPhoto(640, 480)));
    // Decoded beforehand: only the drawing is left to the paint.
    ASSERT_NE(box.picture().decode(nullptr, {640, 480}), nullptr);
    QImage target(640, 480, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    // Clipped to a region that is not a rectangle, as a box partly covered by another widget.
    const QRegion clip = QRegion(0, 0, 640, 480) - QRegion(600, 0, 40, 40);
    // The scaled image fits beside what is held; a thread's stack does not.
    const std::size_t scaledBytes = 640 * 480 * 4;
    EXPECT_TRUE(testing::RunWithAddressSpaceLimit(6, [&] {
        // A paint that waits for ever ends the child, and the test fails.
        ::alarm(20);
        try {
            std::vector<char> asMuch(scaledBytes);
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
        }
        box.render(&target, {}, clip, QWidget::DrawChildren);
        return target.pixel(320, 240) != qRgb(255, 0, 255) &&
               target.pixel(620, 10) == qRgb(255, 0, 255);
    }));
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
