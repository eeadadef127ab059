// The enlarged view's decode, made on the workers while a question is shown, so that a click
// only copies it into the view.
#include "pictures/JpegPicture.h"
#include "pictures/PictureBox.h"
#include "pictures/tests/Fixtures.h"
#include "quiz/Album.h"
#include "ui/ErrorDisplay.h"
#include "ui/QuestionPictures.h"

#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace kvetlor {
namespace {

class NoErrors final : public ErrorDisplay {
public:
    QStringList told;

protected:
    void present(const QString&, const QString& text) override { told << text; }
};

using testing::ThreePhotographItem;

} // namespace

class EnlargedViewTest : public QObject {
    Q_OBJECT

private slots:
    // Each photograph of a question comes to its box at the box's size and, soon after, decoded
    // for the screen beside it; a copy into a view of the screen's size then shows that one
    // without decoding. A photograph no larger than its box gets no second decode. The next
    // question lets them go.
    void preparedForTheScreenWhileTheQuestionIsShown() {
        testing::TempDir dir;
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen != nullptr);
        const QSize view = screen->availableGeometry().size();
        // Larger than the screen in both directions, and one small enough for its box.
        using testing::Bytes;
        const Bytes large = EncodeJpeg(testing::Quadrants(view.width() * 2, view.height() * 2),
                                       {90, false, true, false});
        const Bytes small = EncodeJpeg(testing::Quadrants(200, 150), {90, false, true, false});
        for (PictureSet set : PictureSets)
            WriteBytes(dir.path() / PicturePath(set, ThreePhotographItem),
                       set == PictureSet::Set3 ? small : large);
        const QString workingDirectory = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));

        QWidget area;
        QuestionPictures::Boxes boxes{};
        for (PictureBox*& box : boxes) {
            box = new PictureBox(&area);
            box->resize(335, 529);
        }
        NoErrors errors;
        QuestionPictures pictures(boxes, area, errors);
        QSignalSpy arrived(&pictures, &QuestionPictures::allArrived);
        pictures.show(CatalogueFiles(ThreePhotographItem));
        QVERIFY(arrived.wait(20000));

        std::vector<std::weak_ptr<const DecodedImage>> enlargedImages;
        for (PictureSet set : PictureSets) {
            PictureBox& box = pictures.box(set);
            const JpegPicture& picture = box.picture();
            const PixelSize fitted =
                FittedDeviceSize(picture.width(), picture.height(), view.width(), view.height(),
                                 screen->devicePixelRatio());
            if (set == PictureSet::Set3) {
                QTest::qWait(50);
                QVERIFY(box.enlarged().isNull());
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(box.enlarged().state() == JpegPicture::State::Decoded, 20000);
            QVERIFY(box.enlarged().decodedImage()->width < picture.width());
            const int decodes = picture.decodeCount();

            PictureBox enlarged;
            enlarged.resize(view);
            Copy(box, enlarged);
            QImage shot(view, QImage::Format_RGB32);
            enlarged.render(&shot);
            QCOMPARE(picture.decodeCount(), decodes);
            const auto image = enlarged.picture().decodedImage();
            QVERIFY(image != nullptr);
            QCOMPARE((PixelSize{image->width, image->height}), fitted);
            enlargedImages.push_back(image);
        }
        QVERIFY(errors.told.isEmpty());

        int other = (ThreePhotographItem + 1) % ItemCount;
        arrived.clear();
        pictures.show(CatalogueFiles(other));
        QVERIFY(arrived.wait(20000));
        for (const auto& image : enlargedImages)
            QTRY_VERIFY(image.expired());
        QDir::setCurrent(workingDirectory);
    }
};

} // namespace kvetlor

QTEST_MAIN(kvetlor::EnlargedViewTest)
#include "EnlargedViewTest.moc"
