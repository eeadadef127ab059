// The windows fitted to the screen they are shown on, under a real X server and window manager:
// tests/e2e/fit-screen.sh runs this at several screen sizes and scales. Every window, frame
// included, lies on the screen's free area, no text is cut off, the photographs are decoded for
// their boxes; where the screen has room, the geometry is the designer's to the pixel.
#include "ui/ScreenFit.h"

#include "pictures/FitRect.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureBox.h"
#include "pictures/tests/Fixtures.h"
#include "ui/EnlargedView.h"
#include "ui/ReviewWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using namespace kvetlor;
using namespace kvetlor::testing;

namespace {

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Name(const QWidget& widget) {
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                         : widget.objectName();
}

// Why window, frame included, is not on its screen's free area; empty when it is.
QString OffScreen(const QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    const QRect outer = window.frameGeometry();
    if (area.contains(outer))
        return {};
    return QStringLiteral("%1 at %2 is off the free area %3")
        .arg(Name(window), Describe(outer), Describe(area));
}

// A button's text, without the mark of its access key.
QString Shown(const QAbstractButton& button) {
    QString text = button.text();
    return text.remove(QLatin1Char('&'));
}

// Where a text of this control is cut off: by the control's own rectangle, where its style draws
// it, or by its parent's.
QStringList Clipped(QWidget& window) {
    QStringList clipped;
    const auto cut = [&](const QWidget& w, const QString& text, const QString& why) {
        clipped << QStringLiteral("%1 \"%2\" in %3: %4").arg(Name(w), text, Name(window), why);
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->window() != &window || !w->isVisibleTo(&window))
            continue;
        const QFontMetrics metrics = w->fontMetrics();
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            const QSize needed = label->wordWrap()
                                     ? QSize(label->width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
            if (needed.width() > label->width() || needed.height() > label->height())
                cut(*label, text,
                    QStringLiteral("needs %1x%2, has %3x%4")
                        .arg(needed.width())
                        .arg(needed.height())
                        .arg(label->width())
                        .arg(label->height()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = Shown(*button);
            if (text.isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
            const QRect contents = button->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option,
                button);
            if (metrics.horizontalAdvance(text) > contents.width() ||
                metrics.height() > button->height())
                cut(*button, text,
                    QStringLiteral("%1x%2 of text in %3 of %4x%5")
                        .arg(metrics.horizontalAdvance(text))
                        .arg(metrics.height())
                        .arg(Describe(contents))
                        .arg(button->width())
                        .arg(button->height()));
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            text = box->title();
            // The caption starts 8 pixels in, on the frame's top line.
            if (!text.trimmed().isEmpty() && 8 + metrics.horizontalAdvance(text) > box->width())
                cut(*box, text,
                    QStringLiteral("%1 wide in %2")
                        .arg(metrics.horizontalAdvance(text))
                        .arg(box->width()));
        } else {
            continue;
        }
        QWidget* parent = w->parentWidget();
        if (!text.isEmpty() && parent != nullptr && !parent->rect().contains(w->geometry()))
            cut(*w, text,
                QStringLiteral("at %1 past its parent's %2x%3")
                    .arg(Describe(w->geometry()))
                    .arg(parent->width())
                    .arg(parent->height()));
    }
    return clipped;
}

// Where a shown photograph is not decoded for the size of the box it is in.
QStringList WronglyDecoded(Windows& w) {
    QStringList wrong;
    for (PictureSet set : PictureSets) {
        const PictureBox* box = w.box(set);
        const JpegPicture& picture = box->picture();
        if (!box->isVisibleTo(&w.form1) || picture.isNull())
            continue;
        const auto image = picture.decodedImage();
        const PixelSize fitted = FittedDeviceSize(picture.width(), picture.height(), box->width(),
                                                  box->height(), box->devicePixelRatioF());
        // A pixel either way is where the box's edges fall between device pixels.
        if (image == nullptr || std::abs(image->displayWidth() - fitted.width) > 1 ||
            std::abs(image->displayHeight() - fitted.height) > 1)
            wrong << QStringLiteral("%1 of %2x%3 decoded at %4x%5, shown at %6x%7")
                         .arg(Name(*box))
                         .arg(box->width())
                         .arg(box->height())
                         .arg(image ? image->displayWidth() : 0)
                         .arg(image ? image->displayHeight() : 0)
                         .arg(fitted.width)
                         .arg(fitted.height);
    }
    return wrong;
}

// The width and height, in device pixels, of what a thumbnail's button shows of its photograph,
// through the button's middle: where it differs from its corner, which shows the row beneath.
QSize DrawnExtent(ReviewThumbnail& thumbnail) {
    const QImage shot = thumbnail.grab().toImage();
    const QColor beneath = shot.pixelColor(0, 0);
    const auto differs = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - beneath.red()) + std::abs(c.green() - beneath.green()) +
                   std::abs(c.blue() - beneath.blue()) >
               30;
    };
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int x = 0; x < shot.width(); ++x)
        if (differs(x, shot.height() / 2)) {
            left = std::min(left, x);
            right = x;
        }
    for (int y = 0; y < shot.height(); ++y)
        if (differs(shot.width() / 2, y)) {
            top = std::min(top, y);
            bottom = y;
        }
    return {right - left + 1, bottom - top + 1};
}

// A maximised window fills the free area, frame included, to a pixel at each edge: at a scale
// other than 1, Qt rounds the edges of the area and of the frame each its own way.
bool FillsScreen(const QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    const QRect outer = window.frameGeometry();
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    return window.isVisible() && window.isMaximized() && near(outer.left(), area.left()) &&
           near(outer.top(), area.top()) && near(outer.right(), area.right()) &&
           near(outer.bottom(), area.bottom());
}

// Whether the window, shrunk, is as large as the screen allows: on one axis its frame meets
// the free area's edges, within the rounding of a pixel a side.
bool FillsOneAxis(const QWidget& window) {
    const QSize area = window.screen()->availableGeometry().size();
    const QSize outer = window.frameGeometry().size();
    return area.width() - outer.width() <= 2 || area.height() - outer.height() <= 2;
}

// Whether size has the designer's proportions, to the rounding of its sides.
bool Proportional(QSize size, QSize design) {
    return std::abs(size.width() * design.height() - size.height() * design.width()) <=
           design.width() + design.height();
}

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    void windowsFitTheScreen() {
        // "designed" where the screen has room for the windows as designed, "shrunk" where not.
        const QByteArray expect = qgetenv("KVETLOR_FIT");
        if (expect.isEmpty())
            QSKIP("needs a screen of a given size: tests/e2e/fit-screen.sh runs this");
        const bool designed = expect == "designed";
        // Photographs larger than any box, so that their boxes' size tells the size they are
        // decoded at.
        const auto large = EncodeJpeg(testing::Quadrants(900, 1200), {90, false, true, false});
        for (int item = 0; item < ItemCount; ++item)
            for (PictureSet set : SetsShown(item))
                f_.folder().write(set, item, large);
        Windows& w = f_.make();
        const QScreen* screen = w.form2.screen();
        qInfo("screen %s, free area %s, device pixel ratio %g",
              qPrintable(Describe(screen->geometry())),
              qPrintable(Describe(screen->availableGeometry())), screen->devicePixelRatio());
        const auto report = [](const char* what, const QWidget& window) {
            qInfo("%s: frame %s, client %dx%d", what, qPrintable(Describe(window.frameGeometry())),
                  window.width(), window.height());
        };

        // The level panel.
        QVERIFY(QTest::qWaitForWindowExposed(&w.form2));
        QTRY_VERIFY2(OffScreen(w.form2).isEmpty(), qPrintable(OffScreen(w.form2)));
        QVERIFY2(Clipped(w.form2).isEmpty(),
                 qPrintable(Clipped(w.form2).join(QStringLiteral("; "))));
        report("level panel", w.form2);
        if (designed)
            QCOMPARE(w.form2.size(), QSize(386, 157));

        // The quiz window, its photographs decoded for its boxes, and with the correction.
        QVERIFY(StartQuiz(w));
        QTRY_VERIFY2(OffScreen(w.form1).isEmpty(), qPrintable(OffScreen(w.form1)));
        QTRY_VERIFY2(WronglyDecoded(w).isEmpty(),
                     qPrintable(WronglyDecoded(w).join(QStringLiteral("; "))));
        QVERIFY2(Clipped(w.form1).isEmpty(),
                 qPrintable(Clipped(w.form1).join(QStringLiteral("; "))));
        Enter(w.form1);
        QVERIFY(w.correction()->isVisible());
        QVERIFY2(Clipped(w.form1).isEmpty(),
                 qPrintable(Clipped(w.form1).join(QStringLiteral("; "))));
        report("quiz window", w.form1);
        auto* button = w.quizButton();
        auto* flowers = w.box(PictureSet::Set2);
        if (designed) {
            QCOMPARE(w.form1.size(), QSize(1018, 589));
            QCOMPARE(button->geometry(), QRect(88, 130, 75, 25));
            QCOMPARE(flowers->geometry(), QRect(352, 16, 409, 529));
            QCOMPARE(w.quizButton()->font().pixelSize(), 16);
        } else {
            QVERIFY(w.form1.layoutScale() < 1);
            QVERIFY(FillsOneAxis(w.form1));
            QVERIFY(Proportional(w.form1.size(), QSize(1018, 589)));
            QVERIFY(Proportional(flowers->size(), QSize(409, 529)));
            QVERIFY(Proportional(button->size(), QSize(75, 25)));
            // The fonts shrink with the rest.
            QVERIFY(button->font().pixelSize() <= Scaled(16, w.form1.layoutScale()));
        }

        // The picture view fills the screen.
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QTRY_VERIFY2(FillsScreen(w.form2), qPrintable(Describe(w.form2.frameGeometry())));
        report("picture view", w.form2);
        Press(w.form2, Qt::Key_Escape);
        QTRY_VERIFY(!w.form2.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&w.form1, testing::ActivationWait));

        // A question's photographs, read ahead while the one before was shown, are decoded by
        // the workers for the boxes as they are now: once for the box and once for the screen,
        // never again when shown. (Those of the first two questions were asked for before the
        // window system had told the frame the window is fitted by.)
        // NEXT, then an empty answer and NEXT.
        for (int press = 0; press < 3; ++press)
            Enter(w.form1);
        QCOMPARE(w.questionNo(), 3);
        QTRY_VERIFY2(WronglyDecoded(w).isEmpty(),
                     qPrintable(WronglyDecoded(w).join(QStringLiteral("; "))));
        for (PictureSet set : SetsShown(w.item())) {
            const PictureBox& box = *w.box(set);
            QTRY_VERIFY(box.enlarged().state() == JpegPicture::State::Decoded);
            QCOMPARE(box.picture().decodeCount(), 2);
        }

        // The result panel.
        QVERIFY(FinishRound(w));
        QVERIFY(QTest::qWaitForWindowExposed(&w.form2));
        QTRY_VERIFY2(OffScreen(w.form2).isEmpty(), qPrintable(OffScreen(w.form2)));
        QTRY_VERIFY2(Clipped(w.form2).isEmpty(),
                     qPrintable(Clipped(w.form2).join(QStringLiteral("; "))));
        report("result panel", w.form2);
        if (designed)
            QTRY_COMPARE(w.form2.frameGeometry().size(), QSize(392, 183));

        // The review of the round's mistakes, and a photograph of it enlarged.
        auto* reviewButton = Windows::get<QPushButton>(w.form2, "Button4");
        QVERIFY(reviewButton->isVisible());
        QTest::mouseClick(reviewButton, Qt::LeftButton);
        QTRY_VERIFY(w.form2.review() != nullptr && w.form2.review()->isVisible());
        ReviewWindow& review = *w.form2.review();
        QVERIFY(QTest::qWaitForWindowExposed(&review));
        QTRY_VERIFY2(OffScreen(review).isEmpty(), qPrintable(OffScreen(review)));
        QVERIFY2(Clipped(review).isEmpty(), qPrintable(Clipped(review).join(QStringLiteral("; "))));
        report("review", review);
        if (designed)
            QCOMPARE(review.size(), QSize(760, 560));
        // The first question's photographs, portrait and larger than the thumbnails' box, are
        // drawn whole in their buttons, in their proportions.
        ReviewThumbnail* thumbnail = review.rows().front()->thumbnails().front();
        QTRY_VERIFY(!thumbnail->thumbnail().isNull());
        const QSize drawn = DrawnExtent(*thumbnail);
        const QSizeF made = thumbnail->thumbnail().deviceIndependentSize();
        qInfo("thumbnail of %gx%g drawn at %dx%d device pixels in a button of %dx%d", made.width(),
              made.height(), drawn.width(), drawn.height(), thumbnail->width(),
              thumbnail->height());
        QVERIFY(std::abs(drawn.width() / double(drawn.height()) - made.width() / made.height()) <
                0.05);
        QTest::mouseClick(thumbnail, Qt::LeftButton);
        QTRY_VERIFY2(FillsScreen(*review.enlargedView()),
                     qPrintable(Describe(review.enlargedView()->frameGeometry())));
        report("enlarged view", *review.enlargedView());
    }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
