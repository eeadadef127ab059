// The quiz window on a teacher's folder of plant folders: each question shows up to three of its
// plant's photographs, drawn anew each round; plants without any are never asked, and the round
// and its score are as long as the plants that are; the review and the practice show what the
// question showed; on obr/, what the folder check named is not told again.
#include "pictures/PhotoFolder.h"
#include "pictures/PictureBox.h"
#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "samples/JpegWriter.h"
#include "ui/ListComboBox.h"
#include "ui/ReviewWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"
#include "ui/tests/RecordingDisplay.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace kvetlor {

namespace {

using testing::AnswerRight;
using testing::AwaitPictures;
using testing::Enter;

// How many photographs the test gives item: none for two plants, one to five for the others.
int PhotoCount(int item) {
    if (item == 6 || item == 12)
        return 0;
    return 1 + item % 5;
}

// Photograph k of item, told apart by its size: (40 + item) × (30 + k).
QSize PhotoSize(int item, int k) {
    return {40 + item, 30 + k};
}

// A folder per plant named after it in the working directory, with photographs under any names.
class PlantFolders {
public:
    PlantFolders() {
        QVERIFY2(dir_.isValid(), "no scratch folder");
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        const std::filesystem::path root = dir_.path().toStdString();
        for (int item = 0; item < ItemCount; ++item)
            for (int k = 0; k < PhotoCount(item); ++k) {
                RawImage image;
                image.width = PhotoSize(item, k).width();
                image.height = PhotoSize(item, k).height();
                image.pixels.assign(static_cast<std::size_t>(image.width) *
                                        static_cast<std::size_t>(image.height) * 3,
                                    static_cast<std::uint8_t>(item * 13));
                WriteBytes(root / std::string(ItemNames[static_cast<std::size_t>(item)]) /
                               ("IMG_2026061" + std::to_string(k) + "_101512.jpg"),
                           EncodeJpeg(image));
            }
        survey_ = SurveyFolder(root);
    }
    ~PlantFolders() { QDir::setCurrent(previous_); }
    PlantFolders(const PlantFolders&) = delete;
    PlantFolders& operator=(const PlantFolders&) = delete;

    const Album& album() const { return survey_.album; }

private:
    QTemporaryDir dir_;
    QString previous_;
    FolderSurvey survey_;
};

// The photographs the question shows, box by box in set order: their sizes, none for a hidden
// box.
std::vector<QSize> Shown(const testing::Windows& w) {
    std::vector<QSize> shown;
    for (PictureSet set : PictureSets) {
        const PictureBox* box = w.form1.box(set);
        shown.push_back(box->isVisibleTo(&w.form1)
                            ? QSize(box->picture().width(), box->picture().height())
                            : QSize());
    }
    return shown;
}

// Whether the question shows min(3, photographs) of its own plant's photographs, all
// different, in the first boxes of the set order, the rest hidden. Logs why not.
bool ShowsItsPlant(const testing::Windows& w) {
    const int item = w.item();
    const std::vector<QSize> shown = Shown(w);
    const auto wanted = static_cast<std::size_t>(std::min(PhotoCount(item), 3));
    std::set<int> photos;
    for (std::size_t box = 0; box < shown.size(); ++box) {
        const bool ok = box < wanted ? shown[box].width() == 40 + item &&
                                           photos.insert(shown[box].height()).second
                                     : shown[box].isEmpty();
        if (!ok) {
            qWarning("question %d, item %d: box %zu shows %dx%d", w.questionNo(), item, box,
                     shown[box].width(), shown[box].height());
            return false;
        }
    }
    return true;
}

} // namespace

class PlantFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void init() { folders_ = std::make_unique<PlantFolders>(); }
    void cleanup() { folders_.reset(); }

    // A round asks the sixteen plants that have photographs, each once, item 0 first, each with
    // its own photographs; the level panel tells the round's length and the score counts out of
    // it.
    void roundOfThePlantsWithPhotographs() {
        testing::Windows w(folders_->album());
        QVERIFY(w.form2.RoundLength->isVisibleTo(&w.form2));
        QCOMPARE(w.form2.RoundLength->text(),
                 QStringLiteral("Otázek v kole: 16 z 18. Ostatní rostliny nemají fotografie."));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        std::set<int> asked;
        for (int question = 1; question <= 16; ++question) {
            AwaitPictures();
            QCOMPARE(w.questionNo(), question);
            if (question == 1)
                QCOMPARE(w.item(), 0);
            QVERIFY(asked.insert(w.item()).second);
            QVERIFY(PhotoCount(w.item()) > 0);
            QVERIFY(ShowsItsPlant(w));
            QVERIFY(AnswerRight(w));
        }
        QTRY_VERIFY(!w.form1.isVisible());
        QVERIFY(w.form2.Label1->text().endsWith(QStringLiteral(" / 16")));
        QVERIFY(w.errors.texts().isEmpty());
    }

    // Over rounds every photograph of a plant comes up, never two alike in one question.
    void photographsDrawnAnewEachRound() {
        testing::Windows w(folders_->album());
        // Item 4 has five photographs; item 0, asked first, one.
        std::set<std::filesystem::path> seen;
        for (int round = 0; round < 12; ++round) {
            const QuestionFiles& files = w.form1.round().Photos.of(4);
            std::set<std::filesystem::path> question;
            for (const auto& file : files) {
                QVERIFY(file.has_value());
                QVERIFY(question.insert(*file).second);
            }
            seen.insert(question.begin(), question.end());
            QCOMPARE(w.form1.round().Photos.of(0)[1], std::optional<std::filesystem::path>());
            w.form1.show();
            for (int press = 0; press < 2 * ItemCount && w.form1.isVisible(); ++press)
                w.form1.BitBtn1Click();
            QVERIFY(!w.form1.isVisible());
        }
        QCOMPARE(seen.size(), std::size_t{5});
    }

    // A question answered wrong is reviewed and practised with the photographs it showed.
    void reviewAndPracticeShowWhatTheQuestionShowed() {
        testing::Windows w(folders_->album());
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        // Question 2 wrong, the rest right.
        std::vector<QSize> shownAtQuestion;
        int missed = -1;
        for (int press = 0; press < 3 * ItemCount && w.form1.isVisible(); ++press) {
            AwaitPictures();
            if (w.questionNo() == 2 && missed < 0) {
                missed = w.item();
                shownAtQuestion = Shown(w);
                Enter(w.form1);
                Enter(w.form1);
                continue;
            }
            QVERIFY(AnswerRight(w));
        }
        QVERIFY(!w.form1.isVisible());
        const auto photographs = static_cast<std::size_t>(std::min(PhotoCount(missed), 3));

        QTest::mouseClick(w.form2.Button4, Qt::LeftButton);
        QTRY_VERIFY(w.form2.review() != nullptr && w.form2.review()->isVisible());
        QCOMPARE(w.form2.review()->rows().size(), std::size_t{1});
        QCOMPARE(w.form2.review()->rows().front()->thumbnails().size(), photographs);
        QTest::mouseClick(w.form2.review()->PracticeButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        AwaitPictures();
        QCOMPARE(w.item(), missed);
        QCOMPARE(Shown(w), shownAtQuestion);
        QVERIFY(w.errors.texts().isEmpty());
    }

    // In obr/, checked when chosen: a file the check named missing is not told again at its
    // question, its box stays hidden; a file that breaks after the check is told as always.
    void checkedSetsTellOnlyWhatChangedSince() {
        folders_.reset();
        testing::PictureFolder sets;
        sets.remove(PictureSet::Set3, 2);
        const FolderSurvey survey = SurveyFolder(std::filesystem::current_path());
        QCOMPARE(survey.missingFiles.size(), std::size_t{1});
        sets.write(PictureSet::Set0, 2, {});

        testing::Windows w(survey.album);
        QVERIFY(!w.form2.RoundLength->isVisibleTo(&w.form2));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2));
        Enter(w.form2);
        QVERIFY(QTest::qWaitForWindowActive(&w.form1));
        for (int press = 0; press < 3 * ItemCount && w.item() != 2; ++press) {
            AwaitPictures();
            Enter(w.form1);
        }
        QCOMPARE(w.item(), 2);
        QTRY_COMPARE(w.errors.texts().size(), 1);
        QVERIFY(w.errors.texts().front().contains(QStringLiteral("JPEG error")));
        QVERIFY(w.form1.box(PictureSet::Set2)->isVisibleTo(&w.form1));
        QVERIFY(!w.form1.box(PictureSet::Set3)->isVisibleTo(&w.form1));
    }

private:
    std::unique_ptr<PlantFolders> folders_;
};

} // namespace kvetlor

QTEST_MAIN(kvetlor::PlantFoldersTest)
#include "PlantFoldersTest.moc"
