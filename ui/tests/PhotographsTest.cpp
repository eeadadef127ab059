// The question's photographs as the quiz window gets them, offscreen: prepared while the last
// question is answered, and each file that is missing, no JPEG, empty or damaged told in an
// error box at its moment, one box at a time.
#include "pictures/PictureBox.h"
#include "pictures/tests/Fixtures.h"
#include "pictures/tests/QtFixtures.h"
#include "quiz/Album.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "samples/JpegWriter.h"
#include "ui/ErrorDisplay.h"
#include "ui/QuestionPictures.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuestionPicturesProbe.h"
#include "ui/tests/QuizWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace kvetlor;
using namespace kvetlor::testing;

namespace {

// A photograph of another size than Photograph's, for a file replaced under the quiz.
std::vector<std::uint8_t> OtherPhotograph(int item, PictureSet set) {
    RawImage image;
    image.width = 20 + item;
    image.height = 10 + set.folder();
    image.pixels.assign(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 200);
    return EncodeJpeg(image);
}

const QByteArray NotAPhotograph("this is no photograph");

// Each photograph as it comes to its box: its set, and whether it was prepared ahead.
struct Arrival {
    PictureSet set;
    bool ahead;
};

// A question's photographs on a shown area of their own, outside the quiz window, so that a test
// can hold steps of their reading before the first show().
struct LoosePictures {
    RecordingDisplay errors;
    QWidget area;
    QuestionPictures::Boxes boxes{};
    std::unique_ptr<QuestionPictures> pictures;

    LoosePictures() {
        area.resize(785, 553);
        // As the quiz window places them: set 0, set 2, and set 3 over both.
        const QRect places[] = {{11, 16, 335, 529}, {352, 16, 409, 529}, {248, 320, 249, 238}};
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            boxes[i] = new PictureBox(&area);
            boxes[i]->setGeometry(places[i]);
        }
        area.show();
        pictures = std::make_unique<QuestionPictures>(boxes, area, errors);
    }
    PicturePreparer& preparer() { return QuestionPicturesProbe::preparer(*pictures); }
    // The event loop, with the area painted as the screen would: boxes tell their faults.
    void paintAndRun() {
        area.repaint();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// What a photograph's file is made: "good", "empty" or "damaged" (decoding faults), "missing" or
// "text" (failures to load).
void WriteKind(const PictureFolder& folder, PictureSet set, int item, const QString& kind) {
    if (kind == "missing")
        folder.remove(set, item);
    else if (kind == "text")
        folder.write(set, item, {NotAPhotograph.begin(), NotAPhotograph.end()});
    else if (kind == "empty")
        folder.write(set, item, {});
    else if (kind == "damaged")
        folder.write(set, item, testing::FaultAfterTheRows(Photograph(item, set)));
}

// The box's text for kind, or nothing for a good photograph.
QString KindText(const PictureFolder& folder, PictureSet set, int item, const QString& kind) {
    if (kind == "missing")
        return NoSuchFileText(folder.file(set, item));
    if (kind == "text")
        return QStringLiteral("JPEG error #53.");
    if (kind == "empty")
        return QStringLiteral("JPEG error #42.");
    if (kind == "damaged")
        return QStringLiteral("JPEG error #35.");
    return {};
}

bool LoadFault(const QString& kind) {
    return kind == "missing" || kind == "text";
}

} // namespace

class PhotographsTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    // At a normal pace, the question's photographs in and then the next question's read and
    // decoded in the background, every photograph from question 2 on, and the next round's
    // first, comes prepared: the press only swaps them in.
    void nextQuestionArrivesPrepared() {
        Windows& w = f_.make();
        PreparationWatch prepared(w);
        std::vector<Arrival> arrived;
        QObject scope;
        connect(&w.pictures(), &QuestionPictures::pictureArrived, &scope,
                [&](PictureSet set, bool ahead) {
                    arrived.push_back({set, ahead});
                });
        QVERIFY(StartQuiz(w));
        for (int question = 1; question <= QuestionsPerRound; ++question) {
            QVERIFY2(prepared.await(),
                     qPrintable(QStringLiteral("question %1: nothing was prepared").arg(question)));
            const int next = w.nextItem();
            arrived.clear();
            QVERIFY(AnswerRight(w));
            QCOMPARE(w.item(), next);
            std::vector<PictureSet> sets;
            for (const Arrival& arrival : arrived) {
                sets.push_back(arrival.set);
                QVERIFY2(arrival.ahead, qPrintable(QStringLiteral("after question %1: item %2's "
                                                                  "set %3 was read at the press")
                                                       .arg(question)
                                                       .arg(next)
                                                       .arg(arrival.set.folder())));
            }
            // Good photographs come as each is ready, in any order.
            std::sort(sets.begin(), sets.end(),
                      [](PictureSet a, PictureSet b) { return a.order() < b.order(); });
            QVERIFY(sets == SetsShown(next));
        }
        QVERIFY(!w.form1.isVisible());
        QVERIFY(w.errors.empty());
    }

    // The next question's photographs are read once the window has painted this one's, so that
    // their reads and decodes do not hold up the press's frame; a press that comes before that
    // paint still finds them prepared, read at that press and not before.
    void nextQuestionPreparedAfterThePaint() {
        Windows& w = f_.make();
        PreparationWatch prepared(w);
        QVERIFY(StartQuiz(w));
        QVERIFY(prepared.await());
        std::optional<std::size_t> preparingAtArrival;
        int pressedAt = 0;
        std::vector<bool> ahead;
        QObject scope;
        // Queued: after the photographs are in, before the paint and what waits for it.
        connect(
            &w.form1, &TForm1::picturesArrived, &scope,
            [&] {
                if (preparingAtArrival)
                    return;
                preparingAtArrival = PicturePreparerProbe::preparing(w.preparer());
                pressedAt = w.questionNo();
                connect(&w.pictures(), &QuestionPictures::pictureArrived, &scope,
                        [&](PictureSet, bool preparedAhead) { ahead.push_back(preparedAhead); });
                QVERIFY(AnswerRight(w));
            },
            Qt::QueuedConnection);
        // The right name and Enter, which moves on twice: at this press, and at the one made as
        // its photographs came.
        w.list()->setCurrentIndex(
            w.list()->findText(QString::fromUtf8(ItemNames[static_cast<std::size_t>(w.item())])));
        Enter(w.form1);
        QTRY_VERIFY(pressedAt != 0);
        AwaitPictures();
        QCOMPARE(preparingAtArrival, std::optional<std::size_t>(0));
        QCOMPARE(w.questionNo(), pressedAt + 1);
        QCOMPARE(ahead, std::vector<bool>(SetsShown(w.item()).size(), true));
        QVERIFY(prepared.await());
        QVERIFY(w.errors.empty());
    }

    // Item 0's first photograph is missing: reported once its read is done, before the round
    // starts, in the system's words of the user's language; the round is whole.
    void missingPhotographAtStart() {
        f_.folder().remove(PictureSet::Set0, 0);
        Windows& w = f_.make();
        AwaitPictures();
        QCOMPARE(w.errors.count(), std::size_t{1});
        QVERIFY(f_.folder().file(PictureSet::Set0, 0).is_absolute());
        QCOMPARE(w.errors.boxes()[0].text, NoSuchFileText(f_.folder().file(PictureSet::Set0, 0)));
        QCOMPARE(w.errors.boxes()[0].title,
                 ApplicationTitle(QCoreApplication::applicationFilePath()));
        PictureBox* missing = w.box(PictureSet::Set0);
        QVERIFY(missing->isVisibleTo(&w.form1));
        QVERIFY(missing->picture().empty());
        const JpegPicture& other = w.box(PictureSet::Set2)->picture();
        QCOMPARE(QSize(other.width(), other.height()), PhotographSize(0, PictureSet::Set2));
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));

        QVERIFY(StartQuiz(w));
        QTest::mouseClick(missing, Qt::LeftButton);
        QVERIFY(!w.form2.isVisible());

        // A wrong first answer counts 1/1, and the round has all its questions, item 0 once.
        Enter(w.form1);
        QCOMPARE(w.label("Label7")->text(), QStringLiteral(" Chyb: 1/1 "));
        Enter(w.form1);
        int questions = 1;
        while (w.form1.isVisible()) {
            QVERIFY(w.item() != 0);
            ++questions;
            QVERIFY(AnswerRight(w));
        }
        QCOMPARE(questions, QuestionsPerRound);
        QCOMPARE(w.score()->text(),
                 QStringLiteral("Začátečník: Skore: 1 / %1").arg(QuestionsPerRound));
    }

    // Files that are no JPEG fail at load; their boxes stay empty, never an earlier plant's.
    void notJpegPhotographsDuringTheRound() {
        for (int item = 1; item < ItemCount; ++item)
            if (HasPicture(PictureSet::Set2, item))
                f_.folder().write(PictureSet::Set2, item,
                                  {NotAPhotograph.begin(), NotAPhotograph.end()});
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        PictureBox* flowers = w.box(PictureSet::Set2);
        int failed = 0;
        while (w.form1.isVisible()) {
            if (w.item() != 0 && Shows(w.item(), PictureSet::Set2)) {
                ++failed;
                QVERIFY(flowers->isVisible());
                QVERIFY(flowers->picture().empty());
                QTest::mouseClick(flowers, Qt::LeftButton);
                QVERIFY(!w.form2.isVisible());
            }
            QCOMPARE(w.label("Label6")->text(), QString::number(w.questionNo()) + ". ");
            QVERIFY(AnswerRight(w));
        }
        QCOMPARE(failed, 14);
        QCOMPARE(w.errors.texts(), QStringList(failed, QStringLiteral("JPEG error #53.")));
    }

    // An empty file loads, fails once when first drawn, and opens no picture view.
    void emptyPhotograph() {
        f_.folder().write(PictureSet::Set0, 0, {});
        Windows& w = f_.make();
        QVERIFY(w.errors.empty());
        QVERIFY(StartQuiz(w));
        QTRY_COMPARE(w.errors.texts(), QStringList{QStringLiteral("JPEG error #42.")});
        w.box(PictureSet::Set0)->repaint();
        QTest::qWait(50);
        QCOMPARE(w.errors.count(), std::size_t{1});
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QVERIFY(!w.form2.isVisible());
    }

    // Item 0's photograph is gone when the round ends: reported, and the next round still ready.
    void missingPhotographAtTheEndOfTheRound() {
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        f_.folder().remove(PictureSet::Set0, 0);
        QVERIFY(AnswerRightUntil(w, QuestionsPerRound));
        Enter(w.form1);
        QVERIFY(w.correction()->isVisible());
        Enter(w.form1);
        QVERIFY(!w.form1.isVisible());
        QCOMPARE(w.errors.texts(),
                 QStringList{NoSuchFileText(f_.folder().file(PictureSet::Set0, 0))});
        QCOMPARE(w.questionNo(), 1);
        QCOMPARE(w.label("Label6")->text(), QStringLiteral("1. "));
        QVERIFY(!w.correction()->isVisibleTo(&w.form1));
        QVERIFY(w.list()->isEnabled());
        QCOMPARE(w.list()->currentIndex(), -1);
        QVERIFY(w.box(PictureSet::Set0)->isVisibleTo(&w.form1));
        QVERIFY(w.box(PictureSet::Set0)->picture().empty());
    }

    // Each fault of a prepared photograph is told at its moment, once: a file that cannot be
    // loaded at the press that shows it, never while it is prepared; a decoding fault at the
    // first paint after that press. A file replaced after it was prepared is read again.
    void pictureErrorsAtTheirMoment_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("atPress");    // each box's message begins so; empty: none
        QTest::addColumn<QString>("afterPaint"); // each box's message; empty: none
        QTest::addColumn<bool>("showsPicture");
        QTest::addColumn<bool>("otherSize");
        QTest::addColumn<QString>("arrival"); // "failed", "prepared" or "read again"
        QTest::addRow("missing file") << "missing"
                                      << "Cannot open file \""
                                      << "" << false << false << "failed";
        QTest::addRow("not a JPEG") << "text"
                                    << "JPEG error #53."
                                    << "" << false << false << "failed";
        QTest::addRow("damaged image data") << "damaged"
                                            << ""
                                            << "JPEG error #35." << true << false << "prepared";
        QTest::addRow("empty file") << "empty"
                                    << ""
                                    << "JPEG error #42." << false << false << "prepared";
        QTest::addRow("replaced after preparing") << "replaced"
                                                  << ""
                                                  << "" << true << true << "read again";
    }
    void pictureErrorsAtTheirMoment() {
        QFETCH(QString, fault);
        QFETCH(QString, atPress);
        QFETCH(QString, afterPaint);
        QFETCH(bool, showsPicture);
        QFETCH(bool, otherSize);
        QFETCH(QString, arrival);
        // Every photograph but item 0's is faulty before the quiz starts preparing.
        for (int item = 1; item < ItemCount; ++item) {
            for (PictureSet set : PictureSets) {
                if (!HasPicture(set, item))
                    continue;
                if (fault == "missing")
                    f_.folder().remove(set, item);
                else if (fault == "text")
                    f_.folder().write(set, item, {NotAPhotograph.begin(), NotAPhotograph.end()});
                else if (fault == "damaged")
                    f_.folder().write(set, item, testing::FaultAfterTheRows(Photograph(item, set)));
                else if (fault == "empty")
                    f_.folder().write(set, item, {});
            }
        }
        Windows& w = f_.make();
        PreparationWatch prepared(w);
        std::vector<bool> ahead;
        QObject scope;
        connect(&w.pictures(), &QuestionPictures::pictureArrived, &scope,
                [&](PictureSet, bool preparedAhead) { ahead.push_back(preparedAhead); });
        QVERIFY(StartQuiz(w));
        const int item = w.nextItem();
        QVERIFY2(prepared.await(), "the next question's photographs were never prepared");
        QCoreApplication::processEvents();
        QVERIFY(w.errors.empty());
        if (fault == "replaced")
            for (PictureSet set : PictureSets)
                if (HasPicture(set, item))
                    f_.folder().write(set, item, OtherPhotograph(item, set));

        ahead.clear();
        QVERIFY(AnswerRight(w));
        QCOMPARE(w.item(), item);
        const int boxes = static_cast<int>(SetsShown(item).size());
        // A load fault comes with the press's photographs; a decoding fault with the first paint
        // of them, which may be made while they arrive. Painted twice more: each is told once.
        for (int paint = 0; paint < 2; ++paint) {
            w.form1.repaint();
            QCoreApplication::processEvents();
        }
        const QStringList told = w.errors.texts();
        QCOMPARE(told.size(), atPress.isEmpty() && afterPaint.isEmpty() ? 0 : boxes);
        for (const QString& message : told)
            QVERIFY2(atPress.isEmpty() ? message == afterPaint : message.startsWith(atPress),
                     qPrintable(message));
        QCOMPARE(ahead, std::vector<bool>(arrival == "failed" ? 0 : std::size_t(boxes),
                                          arrival == "prepared"));

        for (PictureSet set : PictureSets) {
            const PictureBox* box = w.box(set);
            QCOMPARE(box->isVisible(), Shows(item, set));
            if (!Shows(item, set)) {
                QVERIFY(box->picture().isNull());
                continue;
            }
            const QSize size(box->picture().width(), box->picture().height());
            QCOMPARE(!box->picture().empty(), showsPicture);
            if (showsPicture)
                QCOMPARE(size, otherSize ? QSize(20 + item, 10 + set.folder())
                                         : PhotographSize(item, set));
        }
    }

    // Two or three photographs of a question fail, the later ones while the box of the first is
    // still open: the display stays open as the program's modal box does, running the event loop
    // until the question's photographs have all come. The first to fail is missing, found at
    // once; the file after it is no JPEG and large, so its read ends while that box is open. Each
    // box waits for the one before it to be dismissed, never one over another, and they come in
    // the order of the sets.
    void errorBoxesOneAtATime_data() {
        QTest::addColumn<QStringList>("faults"); // by set, in table order
        QTest::addRow("missing, no JPEG, missing") << QStringList{"missing", "text", "missing"};
        QTest::addRow("missing, no JPEG, no JPEG") << QStringList{"missing", "text", "text"};
    }
    void errorBoxesOneAtATime() {
        QFETCH(QStringList, faults);
        const QByteArray large = NotAPhotograph.repeated((1 << 20) / NotAPhotograph.size());
        const auto fault = [&](PictureSet set) {
            return faults[static_cast<qsizetype>(set.order())];
        };
        // Only where a question shows more than one photograph: the others stay good.
        for (int item = 0; item < ItemCount; ++item)
            for (PictureSet set : PictureSets)
                if (SetsShown(item).size() > 1 && Shows(item, set)) {
                    if (fault(set) == "missing")
                        f_.folder().remove(set, item);
                    else
                        f_.folder().write(set, item, {large.begin(), large.end()});
                }
        const auto expected = [&](int item) {
            QStringList texts;
            if (SetsShown(item).size() > 1)
                for (PictureSet set : SetsShown(item))
                    texts << (fault(set) == "missing" ? NoSuchFileText(f_.folder().file(set, item))
                                                      : QStringLiteral("JPEG error #53."));
            return texts;
        };

        Windows& w = f_.make();
        std::size_t come = 0;
        int failedWhileOpen = 0;
        QObject scope;
        connect(&w.pictures(), &QuestionPictures::pictureArrived, &scope, [&] { ++come; });
        connect(&w.pictures(), &QuestionPictures::pictureFailed, &scope, [&] {
            ++come;
            if (w.errors.open() > 0)
                ++failedWhileOpen;
        });
        // A box over another is the fault itself: it goes at once, for the one below to end.
        w.errors.behaveModal(
            [&] { return come >= SetsShown(w.item()).size() || w.errors.open() > 1; },
            std::chrono::seconds(1));

        // Question 1's boxes come before the round starts.
        AwaitPictures();
        QCOMPARE(w.errors.texts(), expected(0));
        QVERIFY(StartQuiz(w));
        while (w.form1.isVisible()) {
            const auto before = static_cast<qsizetype>(w.errors.count());
            come = 0;
            QVERIFY(AnswerRight(w));
            // The next question's, or the next round's first.
            QCOMPARE(w.errors.texts().mid(before), expected(w.item()));
        }
        QCOMPARE(w.errors.deepest(), 1);
        // Else the round never had a box open when a failure came, and proved nothing.
        QVERIFY(failedWhileOpen > 0);
        // Where a photograph was handed over only once the box before it was dismissed, nothing
        // came while it was open: the bound closed it.
        for (const RecordingDisplay::Box& box : w.errors.boxes())
            if (box.overdue)
                qInfo("closed by the bound: %s", qPrintable(box.text));
    }

    // A question's failures to load come first, in the order of its sets, then its decoding
    // faults in the same order, whichever file is slow: a gate holds one set's read or decoding.
    // A failure to load is known without decoding, so it comes while an earlier set is still
    // decoding (at start: before the start window, which waits for item 0's files to be read,
    // not decoded).
    void failuresInTheirOrderWhateverIsSlow_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("kinds"); // by set, in table order
        QTest::addColumn<int>("heldSet");       // index into the item's sets
        QTest::addColumn<bool>("heldDecoding"); // else its read is held
        QTest::addColumn<int>("toldWhileHeld");
        QTest::addRow("a later set's load error before a decoding fault, the middle set slow")
            << ThreePhotographItem << QStringList{"empty", "good", "missing"} << 1 << true << 2;
        QTest::addRow("decoding faults in set order, the first set slow to decode")
            << ThreePhotographItem << QStringList{"damaged", "empty", "good"} << 0 << true << 0;
        QTest::addRow("a load error waits for the read before it, the decoding fault after it")
            << ThreePhotographItem << QStringList{"good", "missing", "empty"} << 0 << false << 0;
        QTest::addRow("a load error slow to come before an earlier set's decoding fault")
            << ThreePhotographItem << QStringList{"empty", "missing", "good"} << 1 << false << 0;
        QTest::addRow("item 0's missing file while its other one decodes")
            << 0 << QStringList{"good", "missing"} << 0 << true << 1;
    }
    void failuresInTheirOrderWhateverIsSlow() {
        QFETCH(int, item);
        QFETCH(QStringList, kinds);
        QFETCH(int, heldSet);
        QFETCH(bool, heldDecoding);
        QFETCH(int, toldWhileHeld);
        const std::vector<PictureSet> sets = SetsShown(item);
        QStringList loadErrors;
        QStringList decodeFaults;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const QString& kind = kinds[static_cast<qsizetype>(i)];
            WriteKind(f_.folder(), sets[i], item, kind);
            if (const QString text = KindText(f_.folder(), sets[i], item, kind); !text.isEmpty())
                (LoadFault(kind) ? loadErrors : decodeFaults) << text;
        }
        const QStringList expected = loadErrors + decodeFaults;

        LoosePictures loose;
        testing::HeldSteps held;
        const PictureSet slow = sets[static_cast<std::size_t>(heldSet)];
        Gate& gate = held.at(PicturePath(slow, item), heldDecoding);
        held.putOn(loose.preparer());
        const QSignalSpy loaded(loose.pictures.get(), &QuestionPictures::allLoaded);
        loose.pictures->show(CatalogueFiles(item));
        // Every photograph but the held one has come and been painted (the area no longer held
        // for the question's photographs); a failure to load may have to wait for the held one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                loose.paintAndRun();
                if (!loose.area.updatesEnabled())
                    return false;
                for (std::size_t i = 0; i < sets.size(); ++i)
                    if (sets[i] != slow && !LoadFault(kinds[static_cast<qsizetype>(i)]) &&
                        loose.pictures->arrival(sets[i]) == QuestionPictures::Arrival::Pending)
                        return false;
                return loose.errors.count() >= static_cast<std::size_t>(toldWhileHeld);
            },
            20000));
        loose.paintAndRun();
        QCOMPARE(loose.pictures->arrival(slow), QuestionPictures::Arrival::Pending);
        QCOMPARE(loose.errors.texts(), expected.mid(0, toldWhileHeld));
        // A file held at its decoding has been read: the start need not wait for it.
        if (heldDecoding)
            QTRY_VERIFY_WITH_TIMEOUT(!loose.pictures->loading(), 20000);
        else
            QVERIFY(loose.pictures->loading());
        QCOMPARE(loose.errors.texts(), expected.mid(0, toldWhileHeld));
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!loose.pictures->pending(), 20000);
        loose.paintAndRun();
        QCOMPARE(loose.errors.texts(), expected);
        QCOMPARE(loaded.count(), 1);
    }

    // A decoding fault found at a paint is told as its own question's, also when the next
    // question comes before the report does (a key pressed in between): it never stands as the
    // fault of the next question's photograph, and comes before that question's failures. One
    // whose photograph reached its box but was never painted is told as the question goes.
    void decodingFaultStaysWithItsQuestion_data() {
        QTest::addColumn<QString>("nextKind"); // the next question's set 0
        QTest::addColumn<bool>("painted");     // else the faulty photograph never was
        QTest::addRow("next photograph good") << "good" << true;
        QTest::addRow("next photograph missing") << "missing" << true;
        QTest::addRow("never painted, next photograph missing") << "missing" << false;
    }
    void decodingFaultStaysWithItsQuestion() {
        QFETCH(QString, nextKind);
        QFETCH(bool, painted);
        constexpr int next = 1;
        QVERIFY(Shows(next, PictureSet::Set0) && Shows(ThreePhotographItem, PictureSet::Set0));
        WriteKind(f_.folder(), PictureSet::Set0, ThreePhotographItem, "empty");
        WriteKind(f_.folder(), PictureSet::Set0, next, nextKind);
        LoosePictures loose;
        PictureBox& faulty = *loose.boxes[PictureSet::Set0.order()];
        if (!painted)
            loose.area.hide();
        // Not drawn while the photographs come, so that its one paint is the one below: a paint
        // while waiting could have its report told before the next question.
        faulty.setUpdatesEnabled(false);
        loose.pictures->show(CatalogueFiles(ThreePhotographItem));
        QTRY_VERIFY_WITH_TIMEOUT(!loose.pictures->pending(), 20000);
        faulty.setUpdatesEnabled(true);
        // Painted: the fault's report is on its way; the next question comes first. Never
        // painted: the fault is known all the same, and told as the question goes.
        if (painted)
            faulty.repaint();
        QVERIFY(loose.errors.empty());
        loose.pictures->show(CatalogueFiles(next));
        loose.area.show();
        QTRY_VERIFY_WITH_TIMEOUT(!loose.pictures->pending(), 20000);
        loose.paintAndRun();
        QStringList expected{QStringLiteral("JPEG error #42.")};
        if (nextKind == "missing")
            expected << NoSuchFileText(f_.folder().file(PictureSet::Set0, next));
        QCOMPARE(loose.errors.texts(), expected);
        QCOMPARE(loose.pictures->failure(PictureSet::Set0).isEmpty(), nextKind == "good");
        QCOMPARE(loose.pictures->arrival(PictureSet::Set0),
                 nextKind == "good" ? QuestionPictures::Arrival::InBox
                                    : QuestionPictures::Arrival::Failed);
    }

    // A question moved on from while its file is slow to read still has that file's failure told
    // first: the next question's failure, known at once, waits for the read before it.
    void laterQuestionsFailureWaitsForAnEarlierSlowRead() {
        constexpr int first = 1;
        constexpr int second = ThreePhotographItem;
        QVERIFY(first != second && Shows(first, PictureSet::Set0) &&
                Shows(second, PictureSet::Set0));
        for (int item : {first, second})
            WriteKind(f_.folder(), PictureSet::Set0, item, "missing");
        LoosePictures loose;
        testing::HeldSteps held;
        Gate& slow = held.at(PicturePath(PictureSet::Set0, first), false);
        held.putOn(loose.preparer());
        loose.pictures->show(CatalogueFiles(first));
        QTRY_COMPARE_WITH_TIMEOUT(slow.waiting(), 1, 20000);
        loose.pictures->show(CatalogueFiles(second));
        QTRY_VERIFY_WITH_TIMEOUT(
            loose.pictures->arrival(PictureSet::Set0) == QuestionPictures::Arrival::Failed, 20000);
        loose.paintAndRun();
        QVERIFY2(loose.errors.empty(),
                 qPrintable(QStringLiteral("told before question 1's slow file was read, out of "
                                           "question order: ") +
                            loose.errors.texts().join(QStringLiteral(" | "))));
        slow.open();
        QTRY_COMPARE_WITH_TIMEOUT(loose.errors.count(), std::size_t{2}, 20000);
        loose.paintAndRun();
        QCOMPARE(loose.errors.texts(),
                 (QStringList{NoSuchFileText(f_.folder().file(PictureSet::Set0, first)),
                              NoSuchFileText(f_.folder().file(PictureSet::Set0, second))}));
    }

    // Enter held: questions pass before their photographs come. Every failure to load of every
    // question shown is still told, once, question after question in the order of its sets;
    // whether the event loop runs between the presses only changes when.
    void everyFailureToldWhenMovingOnQuickly_data() {
        QTest::addColumn<int>("turns"); // of the event loop between presses; -1: until in
        QTest::addRow("no turn between presses") << 0;
        QTest::addRow("one turn between presses") << 1;
        QTest::addRow("photographs awaited") << -1;
    }
    void everyFailureToldWhenMovingOnQuickly() {
        QFETCH(int, turns);
        // Set 3 missing, a flowers-only plant's photograph no JPEG; item 0 sound.
        QMap<int, QStringList> kinds;
        for (int item = 1; item < ItemCount; ++item) {
            QStringList byShownSet;
            for (PictureSet set : SetsShown(item)) {
                const bool alone = SetsShown(item).size() == 1;
                byShownSet << (set == PictureSet::Set3            ? "missing"
                               : alone && set == PictureSet::Set2 ? "text"
                                                                  : "good");
                WriteKind(f_.folder(), set, item, byShownSet.back());
            }
            kinds[item] = byShownSet;
        }
        Windows& w = f_.make();
        QVERIFY(StartQuiz(w));
        QStringList expected;
        while (w.form1.isVisible()) {
            const int before = w.questionNo();
            if (w.form1.round().Advanced)
                w.edit()->setText(Name(w.item()));
            else
                w.list()->setCurrentIndex(w.list()->findText(Name(w.item())));
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr && focus->window() == &w.form1 ? focus : &w.form1,
                            Qt::Key_Return);
            QVERIFY(MovedOn(w, before));
            const int item = w.item();
            for (std::size_t i = 0; i < SetsShown(item).size() && item != 0; ++i)
                if (const QString text = KindText(f_.folder(), SetsShown(item)[i], item,
                                                  kinds[item][static_cast<qsizetype>(i)]);
                    !text.isEmpty())
                    expected << text;
            if (turns < 0)
                AwaitPictures();
            for (int turn = 0; turn < turns; ++turn)
                QCoreApplication::processEvents();
        }
        QVERIFY(expected.size() >= 6);
        AwaitPictures();
        QTRY_COMPARE_WITH_TIMEOUT(w.errors.count(), static_cast<std::size_t>(expected.size()),
                                  20000);
        QCoreApplication::processEvents();
        QCOMPARE(w.errors.texts(), expected);
    }

    // Ended in the middle of preparing the next question: the windows go, nothing is left behind.
    void quitWhilePreparing() {
        RawImage big;
        big.width = 2400;
        big.height = 1800;
        big.pixels.assign(std::size_t{2400} * 1800 * 3, 90);
        const std::vector<std::uint8_t> bytes = EncodeJpeg(big);
        for (int item = 1; item < ItemCount; ++item)
            for (PictureSet set : PictureSets)
                if (HasPicture(set, item))
                    f_.folder().write(set, item, bytes);
        // Destroyed as soon as question 2's photographs are being decoded: the windows wait for
        // that work rather than leave it running behind them.
        for (int run = 0; run < 3; ++run) {
            const testing::StartedThreads threads;
            Windows& w = f_.make();
            QVERIFY(QTest::qWaitFor(
                [&] { return PicturePreparerProbe::preparing(w.preparer()) > 0; }, 20000));
            f_.destroy();
            QCOMPARE(threads.stillRunning(), std::size_t{0});
        }
    }
};

QTEST_MAIN(PhotographsTest)
#include "PhotographsTest.moc"
