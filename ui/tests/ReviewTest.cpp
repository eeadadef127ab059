// The review of a round and the practice round of its missed plants, driven offscreen through
// the windows' controls by object name, on photographs the test writes.
#include "quiz/Review.h"

#include "pictures/JpegPicture.h"
#include "pictures/PictureBox.h"
#include "pictures/tests/Fixtures.h"
#include "pictures/tests/LowMemory.h"
#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"
#include "ui/EnlargedView.h"
#include "ui/ReviewPhotos.h"
#include "ui/ReviewWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kvetlor;

namespace {

using testing::Text;

// The colour of item's photograph in set: each plant and set its own, one flat colour.
QColor PhotoColour(int item, PictureSet set) {
    return {item * 13, 40 + set.folder() * 60, 200};
}

// 256 × 192, twice the thumbnail box, so that its thumbnail fills the box.
std::vector<std::uint8_t> Photo(int item, PictureSet set) {
    const QRgb rgb = PhotoColour(item, set).rgb();
    return EncodeJpeg(testing::MakeRgb(256, 192, [rgb](int, int) { return rgb & 0xffffff; }));
}

// Every photograph of the catalogue, each its own flat colour at twice the thumbnail box, in a
// folder that is the working directory meanwhile.
struct Folder : testing::PictureFolder {
    Folder() {
        for (int item = 0; item < ItemCount; ++item)
            for (PictureSet set : PictureSets)
                if (HasPicture(set, item))
                    write(set, item, Photo(item, set));
    }
};

// The window that takes the keys. QWindow::isActive also holds for a window whose transient
// child is focused, so QTest's wait would not tell the review from the result panel.
bool AwaitActive(QWidget& window) {
    return QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }, 5000);
}

// What a question gets: its right name, or this text.
using Answering = std::function<std::optional<QString>(int questionNo, int item)>;

// Both windows as the program makes them, the draws seeded 1, 2, 3, ..., and what a review
// asks of them.
struct Windows : testing::Windows {
    QPushButton* reviewButton() { return get<QPushButton>(form2, "Button4"); }
    QString score() { return get<QLabel>(form2, "Label1")->text(); }
    ReviewWindow* review() { return form2.review(); }

    // The level chosen and "OK", as a student starts a round.
    void start(bool advanced) {
        get<QRadioButton>(form2, advanced ? "RadioButton2" : "RadioButton1")->setChecked(true);
        QVERIFY(AwaitActive(form2));
        testing::Press(form2, Qt::Key_Return);
        QVERIFY(AwaitActive(form1));
    }

    // Answers every question in the text box until the round ends on the result panel.
    void play(const Answering& answering) {
        for (int presses = 0; form1.isVisible() && presses < 2 * ItemCount + 1; ++presses) {
            const int item = form1.round().CurrentItem;
            const std::optional<QString> typed = answering(form1.round().QuestionNo, item);
            get<QLineEdit>(form1, "Edit1")
                ->setText(typed.value_or(Text(ItemNames[static_cast<std::size_t>(item)])));
            testing::Press(form1, Qt::Key_Return);
            if (typed && form1.isVisible())
                testing::Press(form1, Qt::Key_Return);
        }
        QVERIFY(!form1.isVisible());
        QVERIFY(form2.isVisible());
    }

    // "Přehled chyb" by its mnemonic.
    void openReview() {
        testing::Press(form2, Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(review() != nullptr && review()->isVisible());
        QVERIFY(AwaitActive(*review()));
    }
    // Waits until every thumbnail of the review is made or told as failed.
    void awaitThumbnails() {
        for (ReviewRow* row : review()->rows())
            for (ReviewThumbnail* thumbnail : row->thumbnails())
                QTRY_VERIFY(!thumbnail->thumbnail().isNull() ||
                            !thumbnail->accessibleDescription().isEmpty());
    }
};

QString Accessible(QObject* object, QAccessible::Text text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(text) : QStringLiteral("<none>");
}

QAccessible::Role Role(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->role() : QAccessible::NoRole;
}

// A decoded JPEG of w × h, white but for its stored top left quarter in rgb, with an EXIF
// orientation.
JpegPicture Corner(int w, int h, QRgb rgb, int orientation) {
    testing::Bytes jpeg = EncodeJpeg(testing::MakeRgb(w, h, [w, h, rgb](int x, int y) {
        return x < w / 2 && y < h / 2 ? rgb & 0xffffffu : 0xffffffu;
    }));
    if (orientation != 1)
        jpeg = testing::InsertSegment(jpeg, 0xe1, testing::ExifWithOrientation(orientation));
    JpegPicture picture = JpegPicture::FromBytes(jpeg);
    picture.decode();
    return picture;
}

int Distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

class ReviewTest : public QObject {
    Q_OBJECT

private slots:
    void init() { folder_ = std::make_unique<Folder>(); }
    void cleanup() { folder_.reset(); }

    // Shrunk to fit the box, never enlarged, turned upright: the stored top left corner is
    // where its orientation puts it.
    void thumbnailFitsItsBox_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("corner");
        QTest::addRow("landscape_shrunk_to_the_width")
            << 512 << 256 << 1 << QSize(128, 64) << QPoint(0, 0);
        QTest::addRow("portrait_shrunk_to_the_height")
            << 240 << 480 << 1 << QSize(48, 96) << QPoint(0, 0);
        QTest::addRow("small_kept_at_its_size") << 64 << 40 << 1 << QSize(64, 40) << QPoint(0, 0);
        QTest::addRow("mirrored") << 512 << 256 << 2 << QSize(128, 64) << QPoint(1, 0);
        QTest::addRow("upside_down") << 512 << 256 << 3 << QSize(128, 64) << QPoint(1, 1);
        QTest::addRow("transposed") << 512 << 256 << 5 << QSize(48, 96) << QPoint(0, 0);
        QTest::addRow("turned_clockwise") << 512 << 256 << 6 << QSize(48, 96) << QPoint(1, 0);
        QTest::addRow("turned_anticlockwise") << 512 << 256 << 8 << QSize(48, 96) << QPoint(0, 1);
    }
    void thumbnailFitsItsBox() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, corner);
        const QColor colour(30, 120, 220);
        const JpegPicture picture = Corner(w, h, colour.rgb(), orientation);
        const QImage thumbnail = MakeThumbnail(*picture.decodedImage(), ThumbnailBox);
        QCOMPARE(thumbnail.size(), size);
        // A pixel in from each corner: the coloured one and the three white ones.
        for (int cx = 0; cx < 2; ++cx)
            for (int cy = 0; cy < 2; ++cy) {
                const QPoint p(cx ? size.width() - 2 : 1, cy ? size.height() - 2 : 1);
                const QColor want = QPoint(cx, cy) == corner ? colour : QColor(Qt::white);
                QVERIFY2(Distance(thumbnail.pixelColor(p), want) < 12,
                         qPrintable(thumbnail.pixelColor(p).name()));
            }
    }

    // Stripes a pixel wide would come out all black or all white by the nearest pixel; averaged,
    // every pixel is the grey between them.
    void thumbnailAveragesFineDetail() {
        const JpegPicture picture = JpegPicture::FromBytes(
            EncodeJpeg(testing::MakeGrey(1024, 768, [](int x, int) { return x % 2 ? 255 : 0; })));
        const QImage thumbnail = MakeThumbnail(*picture.decode(), ThumbnailBox);
        QCOMPARE(thumbnail.size(), ThumbnailBox);
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(127, 95)})
            QVERIFY2(std::abs(thumbnail.pixelColor(p).lightness() - 128) < 24,
                     qPrintable(thumbnail.pixelColor(p).name()));
    }

    // A thumbnail is 96 device rows and more: Qt's raster engine would share its fill out over
    // helper threads and wait for them, for ever where no thread can be started. Drawn as made
    // for its screen, at 100 % and 150 %, and shrunk to a smaller box; whole and in the box's
    // middle each time.
    void thumbnailPaintsWhereNoThreadCanBeStarted_data() {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qreal>("ratio");
        QTest::addRow("as_made") << ThumbnailBox << 1.0;
        QTest::addRow("as_made_at_150_percent") << ThumbnailBox << 1.5;
        QTest::addRow("shrunk_at_150_percent") << QSize(100, 75) << 1.5;
    }
    void thumbnailPaintsWhereNoThreadCanBeStarted() {
        if (!testing::LowMemorySupported())
            QSKIP("a sanitizer's allocator cannot fail an allocation");
        QFETCH(QSize, box);
        QFETCH(qreal, ratio);
        QWidget parent;
        ReviewThumbnail thumbnail(PictureSet::Set0, parent);
        thumbnail.resize(box);
        // A portrait photograph's, with the box's background beside it, made for the screen's
        // device pixels as the review makes them.
        QImage made(QSize(72, 96) * ratio, QImage::Format_RGB32);
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::green);
        thumbnail.setPhoto({PictureSet::Set0, made, QString(), true});
        QImage target(box * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::magenta);
        QVERIFY(testing::RunWithAddressSpaceLimit(6, [&] {
            // A paint that waits for ever ends the child, and the test fails.
            ::alarm(20);
            // Threads held until the paint is over take up the stacks kept from earlier threads,
            // so that no further one can start.
            std::promise<void> release;
            const std::shared_future<void> released = release.get_future().share();
            std::vector<std::thread> held;
            try {
                while (held.size() < 1000)
                    held.emplace_back([released] { released.wait(); });
            } catch (const std::system_error&) {
            }
            const bool blocked = held.size() < 1000;
            // Clipped to a region that is not a rectangle, as a row scrolled half out of view.
            if (blocked)
                thumbnail.render(&target, {},
                                 QRegion(QRect(QPoint(), box)) - QRegion(0, 0, 8, 8));
            release.set_value();
            for (std::thread& thread : held)
                thread.join();
            const QPoint middle(target.width() / 2, target.height() / 2);
            const auto green = [&](int x, int y) { return target.pixelColor(x, y) == Qt::green; };
            return blocked && green(middle.x(), middle.y()) && green(middle.x(), 1) &&
                   green(middle.x(), target.height() - 2) && !green(4, middle.y()) &&
                   !green(target.width() - 5, middle.y());
        }));
    }

    // Only a round with a wrong answer offers its review, in the row of buttons under the score,
    // after Znovu in the tab order; the panel and its other controls stay as they are.
    void resultPanelOffersTheReviewAfterAMistake() {
        Windows w;
        // The first result panel is sized before the window's frame is known; the later ones
        // take the outer size.
        w.start(true);
        w.play([](int, int) { return std::nullopt; });
        QCOMPARE(w.score(), QStringLiteral("Pokročilý: Skore: 0 / 18"));
        QVERIFY(!w.reviewButton()->isVisible());
        testing::Press(w.form2, Qt::Key_Return);
        testing::Press(w.form2, Qt::Key_Return);
        QVERIFY(AwaitActive(w.form1));

        w.play(
            [](int q, int) { return q == 7 ? std::optional<QString>(QString()) : std::nullopt; });
        QCOMPARE(w.score(), QStringLiteral("Pokročilý: Skore: 1 / 18"));
        QPushButton* review = w.reviewButton();
        QVERIFY(review->isVisible());
        QCOMPARE(review->text(), QStringLiteral("&Přehled chyb"));
        const QSize panel = w.form2.size();
        auto* box = Windows::get<QGroupBox>(w.form2, "GroupBox2");
        QCOMPARE(box->geometry(), QRect(24, 24, 337, 105));
        QVERIFY(box->rect().contains(review->geometry()));
        for (const char* other : {"Label1", "Button2", "Button3"})
            QVERIFY2(
                !Windows::get<QWidget>(w.form2, other)->geometry().intersects(review->geometry()),
                other);
        QCOMPARE(Windows::get<QPushButton>(w.form2, "Button2")->geometry(), QRect(241, 72, 75, 25));
        QCOMPARE(Windows::get<QPushButton>(w.form2, "Button3")->geometry(), QRect(160, 72, 75, 25));
        // Tab from the window: Konec, Znovu, then the review.
        QCOMPARE(Windows::get<QWidget>(w.form2, "Button2")->nextInFocusChain(),
                 Windows::get<QWidget>(w.form2, "Button3"));
        QCOMPARE(Windows::get<QWidget>(w.form2, "Button3")->nextInFocusChain(), review);

        // Znovu and a round without mistakes: the button goes, and the panel has the same size.
        testing::Press(w.form2, Qt::Key_Return);
        testing::Press(w.form2, Qt::Key_Return);
        QVERIFY(AwaitActive(w.form1));
        w.play([](int, int) { return std::nullopt; });
        QCOMPARE(w.score(), QStringLiteral("Pokročilý: Skore: 0 / 18"));
        QVERIFY(!w.reviewButton()->isVisible());
        QCOMPARE(w.form2.size(), panel);
    }

    // Every wrong answer in the order asked, each row one sentence for a screen reader, with its
    // Latin name, its marked answer and the photographs its question showed.
    void reviewShowsEachWrongAnswer() {
        Windows w;
        w.start(true);
        std::vector<int> items;
        w.play([&items](int q, int item) -> std::optional<QString> {
            const QString name = Text(ItemNames[static_cast<std::size_t>(item)]);
            if (q == 1 || q == 5 || q == 18)
                items.push_back(item);
            if (q == 1)
                return QString();
            if (q == 5)
                return name.chopped(1);
            if (q == 18)
                return name + QLatin1Char(' ');
            return std::nullopt;
        });
        QCOMPARE(w.score(), QStringLiteral("Pokročilý: Skore: 3 / 18"));
        w.openReview();
        QCOMPARE(w.review()->windowTitle(), QStringLiteral("Přehled chyb"));
        w.awaitThumbnails();
        const std::vector<ReviewRow*>& rows = w.review()->rows();
        QCOMPARE(rows.size(), std::size_t(3));
        const int questions[] = {1, 5, 18};
        for (std::size_t k = 0; k < rows.size(); ++k) {
            ReviewRow* row = rows[k];
            const auto item = static_cast<std::size_t>(items[k]);
            const QString name = Text(ItemNames[item]);
            const QString given = k == 0 ? QString() : k == 1 ? name.chopped(1) : name + ' ';
            const AnsweredQuestion answer{items[k], given.toStdString(), false};
            QCOMPARE(row->item(), items[k]);
            QCOMPARE(Role(row), QAccessible::ListItem);
            QCOMPARE(Accessible(row, QAccessible::Name),
                     Text(ReviewSentence(questions[k], answer)));
            QCOMPARE(Accessible(row, QAccessible::Description),
                     Text(DescribeMarks(MarkAnswer(answer.answer, ItemNames[item]))));
            QCOMPARE(row->findChild<QLabel*>("Name")->text(),
                     QStringLiteral("%1. %2").arg(questions[k]).arg(name));
            QCOMPARE(row->findChild<QLabel*>("Latin")->text(), Text(LatinNames[item]));
            QCOMPARE(row->findChild<QLabel*>("Answer")->text(), MarkedAnswerHtml(answer));

            std::vector<PictureSet> sets;
            for (ReviewThumbnail* thumbnail : row->thumbnails()) {
                sets.push_back(thumbnail->set());
                QCOMPARE(thumbnail->thumbnail().deviceIndependentSize().toSize(), ThumbnailBox);
                QVERIFY(Distance(thumbnail->thumbnail().pixelColor(64, 48),
                                 PhotoColour(items[k], thumbnail->set())) < 16);
                QCOMPARE(Accessible(thumbnail, QAccessible::Name),
                         Text(thumbnail->set().spokenName()));
                QCOMPARE(Accessible(thumbnail, QAccessible::Description), QString());
            }
            std::vector<PictureSet> expected;
            for (PictureSet set : PictureSets)
                if (HasPicture(set, items[k]))
                    expected.push_back(set);
            QCOMPARE(sets, expected);
        }
        // The empty answer reads as "(nic)"; the trailing space is shown as a mark.
        QVERIFY(rows[0]->findChild<QLabel*>("Answer")->text().contains(QStringLiteral("(nic)")));
        QVERIFY(rows[2]->findChild<QLabel*>("Answer")->text().contains(QChar(0x2423)));
        QCOMPARE(Role(w.review()->findChild<ReviewList*>()), QAccessible::List);
        QCOMPARE(w.errors.texts(), QStringList());
    }

    // A photograph that failed is an empty thumbnail whose description tells why; opening the
    // review shows no box of its own, and the empty thumbnail opens nothing.
    void failedPhotographIsAnEmptyThumbnail() {
        const std::filesystem::path missing = PicturePath(PictureSet::Set2, 0);
        std::filesystem::remove(missing);
        Windows w;
        QTRY_COMPARE(w.errors.texts().size(), qsizetype(1));
        const QString told = w.errors.texts().front();
        w.start(false);
        w.play(
            [](int q, int) { return q == 1 ? std::optional<QString>(QString()) : std::nullopt; });
        // The next round's first question has told the same photograph's failure again.
        QCOMPARE(w.errors.texts(), QStringList({told, told}));
        w.openReview();
        w.awaitThumbnails();
        ReviewRow* row = w.review()->rows().front();
        ReviewThumbnail* whole = row->findChild<ReviewThumbnail*>("Image1");
        ReviewThumbnail* flowers = row->findChild<ReviewThumbnail*>("Image3");
        QVERIFY(!whole->thumbnail().isNull());
        QVERIFY(flowers->thumbnail().isNull());
        QVERIFY(told.startsWith(Accessible(flowers, QAccessible::Description)));
        QVERIFY(Accessible(flowers, QAccessible::Description).contains(QStringLiteral("0.jpg")));
        QTest::mouseClick(flowers, Qt::LeftButton);
        QVERIFY(!w.review()->enlargedView()->isVisible());
        QCOMPARE(w.errors.texts().size(), qsizetype(2));
    }

    // The correction keeps its text; the Latin name is there for a screen reader.
    void correctionTellsTheLatinName() {
        Windows w;
        w.start(true);
        testing::Press(w.form1, Qt::Key_Return);
        auto* panel = Windows::get<QGroupBox>(w.form1, "GroupBox3");
        QCOMPARE(Windows::get<QLabel>(w.form1, "Label3")->text(), Text(ItemNames[0]));
        QCOMPARE(Accessible(panel, QAccessible::Description), Text(LatinNames[0]));
        QVERIFY(!Windows::get<QLabel>(w.form1, "Label3")->text().contains(Text(LatinNames[0])));
    }

    // The keyboard alone: Enter on "Přehled chyb", the focus on the first row, Tab through the
    // rows, their photographs and the buttons, and back where it was by Escape, "Zavřít" or the
    // title bar's close button.
    void keyboardPathThroughTheReview() {
        Windows w;
        w.start(true);
        w.play(
            [](int q, int) { return q <= 2 ? std::optional<QString>(QString()) : std::nullopt; });
        QPushButton* button = w.reviewButton();
        button->setFocus();
        testing::Press(w.form2, Qt::Key_Return);
        QTRY_VERIFY(w.review() != nullptr && w.review()->isVisible());
        ReviewWindow* review = w.review();
        QVERIFY(AwaitActive(*review));
        QVERIFY(review->isModal());
        QCOMPARE(QApplication::focusWidget(), review->rows().front());

        std::vector<QWidget*> expected;
        for (ReviewRow* row : review->rows()) {
            expected.push_back(row);
            for (ReviewThumbnail* thumbnail : row->thumbnails())
                expected.push_back(thumbnail);
        }
        expected.push_back(review->PracticeButton);
        expected.push_back(review->CloseButton);
        expected.push_back(review->rows().front());
        for (std::size_t k = 1; k < expected.size(); ++k) {
            testing::Press(*review, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[k]);
        }

        const std::function<void()> closers[] = {
            [&] { testing::Press(*review, Qt::Key_Escape); },
            [&] { QTest::mouseClick(review->CloseButton, Qt::LeftButton); },
            [&] { review->close(); },
        };
        for (const auto& close : closers) {
            close();
            QVERIFY(!review->isVisible());
            QVERIFY(AwaitActive(w.form2));
            QCOMPARE(QApplication::focusWidget(), button);
            testing::Press(w.form2, Qt::Key_Return);
            QVERIFY(AwaitActive(*review));
        }
    }

    // Enter on a thumbnail opens the photograph enlarged, read again from its file at full
    // size; Escape closes it and the thumbnail has the focus back.
    void thumbnailOpensThePhotographEnlarged() {
        Windows w;
        w.start(false);
        w.play(
            [](int q, int) { return q == 1 ? std::optional<QString>(QString()) : std::nullopt; });
        w.openReview();
        w.awaitThumbnails();
        ReviewThumbnail* flowers =
            w.review()->rows().front()->findChild<ReviewThumbnail*>("Image3");
        flowers->setFocus();
        testing::Press(*w.review(), Qt::Key_Return);
        EnlargedView* view = w.review()->enlargedView();
        QVERIFY(view->isVisible());
        QCOMPARE(view->windowTitle(), QStringLiteral("Detajl"));
        QTRY_VERIFY(view->isMaximized());
        QTRY_VERIFY(!view->loading());
        const JpegPicture& shown = view->Image1->picture();
        QCOMPARE(QSize(shown.width(), shown.height()), QSize(256, 192));
        QTRY_COMPARE(view->Image1->size(), view->size());
        testing::Press(*view, Qt::Key_Escape);
        QVERIFY(!view->isVisible());
        QVERIFY(view->Image1->picture().isNull());
        QVERIFY(AwaitActive(*w.review()));
        QCOMPARE(QApplication::focusWidget(), flowers);

        // A click opens it too, and a click on the photograph closes it.
        QTest::mouseClick(flowers, Qt::LeftButton);
        QTRY_VERIFY(view->isVisible() && !view->loading());
        QTest::mouseClick(view->Image1, Qt::LeftButton);
        QVERIFY(!view->isVisible());
    }

    // "Procvičit chyby": exactly the missed plants, each once, at the same level, with the same
    // corrections and counters as a round; its own score and review; again until none is
    // missed; then Znovu leads to a full round with a fresh choice of level.
    void practiseUntilNothingIsMissed() {
        Windows w;
        w.start(true);
        std::vector<int> missed;
        w.play([&missed](int q, int item) {
            if (q != 2 && q != 9 && q != 14)
                return std::optional<QString>();
            missed.push_back(item);
            return std::optional<QString>(QStringLiteral("Tolice x"));
        });
        QCOMPARE(w.score(), QStringLiteral("Pokročilý: Skore: 3 / 18"));

        std::vector<int> remaining = missed;
        const std::vector<std::vector<int>> wrongAt{{1, 3}, {2}, {}};
        for (const std::vector<int>& wrong : wrongAt) {
            w.openReview();
            QCOMPARE(w.review()->rows().size(), remaining.size());
            QTest::mouseClick(w.review()->PracticeButton, Qt::LeftButton);
            QVERIFY(AwaitActive(w.form1));
            QVERIFY(!w.form2.isVisible());
            QVERIFY(w.form1.round().Advanced);
            QCOMPARE(Windows::get<QLabel>(w.form1, "Label6")->text(), QStringLiteral("1. "));
            QCOMPARE(QApplication::focusWidget(), Windows::get<QLineEdit>(w.form1, "Edit1"));

            std::vector<int> asked;
            std::vector<int> again;
            const auto n = static_cast<int>(remaining.size());
            w.play([&](int q, int item) {
                asked.push_back(item);
                if (std::find(wrong.begin(), wrong.end(), q) == wrong.end())
                    return std::optional<QString>();
                again.push_back(item);
                return std::optional<QString>(QString());
            });
            std::vector<int> sortedAsked = asked;
            std::sort(sortedAsked.begin(), sortedAsked.end());
            std::vector<int> sortedRemaining = remaining;
            std::sort(sortedRemaining.begin(), sortedRemaining.end());
            QCOMPARE(sortedAsked, sortedRemaining);
            QCOMPARE(
                w.score(),
                QStringLiteral("Pokročilý: Procvičení: Skore: %1 / %2").arg(wrong.size()).arg(n));
            QCOMPARE(w.reviewButton()->isVisible(), !wrong.empty());
            if (!wrong.empty())
                QCOMPARE(Windows::get<QLabel>(w.form1, "Label7")->text(),
                         QStringLiteral(" Chyb: %1/%2 ").arg(wrong.size()).arg(wrong.back()));
            remaining = again;
        }
        QVERIFY(remaining.empty());

        // Znovu: the level panel, then a full round from item 0.
        testing::Press(w.form2, Qt::Key_Return);
        QVERIFY(Windows::get<QGroupBox>(w.form2, "GroupBox1")->isVisible());
        testing::Press(w.form2, Qt::Key_Return);
        QVERIFY(AwaitActive(w.form1));
        QCOMPARE(w.form1.round().CurrentItem, 0);
        QCOMPARE(RoundLength(w.form1.round()), QuestionsPerRound);
        w.play([](int, int) { return std::nullopt; });
        QCOMPARE(w.score(), QStringLiteral("Pokročilý: Skore: 0 / 18"));
    }

    // A practice round's score is longer than a full round's: it is fitted to the panel, which a
    // full round's score never needs.
    void practiceScoreFitsThePanel() {
        Windows w;
        auto* label = Windows::get<QLabel>(w.form2, "Label1");
        auto* panel = Windows::get<QGroupBox>(w.form2, "GroupBox2");
        RoundSummary round{false, 18, 18, {}, false};
        w.form2.ShowResult(round);
        QCOMPARE(label->font().pixelSize(), 21);
        round.practice = true;
        w.form2.ShowResult(round);
        QCOMPARE(label->text(), QStringLiteral("Začátečník: Procvičení: Skore: 18 / 18"));
        QVERIFY(label->font().pixelSize() < 21);
        QVERIFY(label->geometry().right() < panel->width() - label->x() + 1);
        round.practice = false;
        w.form2.ShowResult(round);
        QCOMPARE(label->font().pixelSize(), 21);
    }

private:
    std::unique_ptr<Folder> folder_;
};

QTEST_MAIN(ReviewTest)
#include "ReviewTest.moc"
