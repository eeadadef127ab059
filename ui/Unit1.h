#pragma once

#include "pictures/ImagePool.h"
#include "quiz/RoundRules.h"
#include "ui/FormKit.h"

#include <QStringList>
#include <array>
#include <cstddef>
#include <memory>

class QGroupBox;
class QTimer;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvetlor {

class ErrorDisplay;
class PictureBox;
class PicturePreparer;
struct PreparedPicture;
class TForm2;

// The quiz window: the question's photographs, its number, the answer control of the level, the
// quiz button and the correction panel. Owns the round; the rules stay in RoundRules.
class TForm1 : public FormWindow {
    Q_OBJECT

public:
    // seed feeds each draw of the next item; the program uses the clock.
    explicit TForm1(ErrorDisplay& errors, SeedSource seed = ClockSeed);

    // The start window is created after this one and links itself here; null unlinks it.
    void setStartWindow(TForm2* startWindow);

    const RoundState& round() const { return round_; }
    // Whether the question's photographs are still on their way from the workers.
    bool picturesPending() const;

    // The controls by their designer names, owned by the window.
    QGroupBox* GroupBox1 = nullptr;
    PictureBox* Image1 = nullptr;
    PictureBox* Image3 = nullptr;
    PictureBox* Image2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    ListComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label3 = nullptr;

    void FormCreate();
    void FormActivate();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void BitBtn1Click();
    void LoadItemPictures();

signals:
    // The question's photographs are all in their boxes, or told as failed.
    void picturesArrived();

protected:
    QAbstractButton* defaultButton() const override;
    // The main window closing ends the program.
    void closeEvent(QCloseEvent* event) override;

private:
    void openPictureView(const PictureBox& box);
    void nextQuestion();
    void endRound(int wrongAnswers);
    void showQuestionNo();
    // Puts a photograph of the question into its box as it comes from the preparer.
    void showTakenPicture(std::size_t index, const PreparedPicture& prepared);
    // The question's photographs are all in: the next question's are read meanwhile.
    void prepareNextQuestion();
    // Every failure to load or draw a photograph is told through here, one box at a time.
    void reportPictureError(const QString& message);
    // The photograph area keeps what it shows until the question's photographs are in, for one
    // frame at most, so that prepared ones replace the last question's in one step.
    void holdPictureArea();
    void releasePictureArea();
    void focusAnswer();

    ErrorDisplay& errors_;
    SeedSource seed_;
    RoundState round_;
    TForm2* startWindow_ = nullptr;
    ActivationWatch* activation_ = nullptr;
    // Reads and decodes the next question's photographs while this one is answered.
    PicturePreparer* preparer_ = nullptr;
    // Shared by the boxes and the preparer: each question's photographs reuse the last ones'
    // memory.
    std::shared_ptr<ImagePool> pool_ = std::make_shared<ImagePool>();
    // Set until the quiz window takes the focus for a round's first question.
    bool newRound_ = true;
    // The boxes of the question's photographs, in the order they were asked for.
    std::array<PictureBox*, 3> takenBoxes_{};
    QTimer* pictureHold_ = nullptr;
    // Errors still to be shown while a box is open, and whether one is.
    QStringList pendingErrors_;
    bool reportingErrors_ = false;
};

} // namespace kvetlor
