#pragma once

#include "quiz/RoundRules.h"
#include "ui/FormWindow.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvetlor {

class ActivationWatch;
class ErrorDisplay;
class ListComboBox;
class PictureBox;
class QuestionPictures;
class ReviewPhotos;
class TForm2;

// The quiz window: the question's photographs, its number, the answer control of the level, the
// quiz button and the correction panel. Owns the round; the rules stay in RoundRules.
class TForm1 : public FormWindow {
    Q_OBJECT

public:
    // seed feeds each draw of the next item, and of the photographs a round shows of each plant
    // when there are more; the program uses the clock. album tells where the photographs are.
    explicit TForm1(ErrorDisplay& errors, SeedSource seed = ClockSeed,
                    Album album = Album::CatalogueSets());

    // The start window, created after this one: the level is read from it, the score and the
    // enlarged photograph shown in it.
    void setStartWindow(TForm2* startWindow);

    const RoundState& round() const { return round_; }
    // The box that shows set's photographs.
    PictureBox* box(PictureSet set) const;
    // Whether the question's photographs are still on their way from the workers.
    bool picturesPending() const;
    // Whether the question's files are still being read: a failure to load may still come.
    bool picturesLoading() const;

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
    // A practice round of the plants round missed, at its level, in place of the full round
    // prepared meanwhile; the quiz window comes up at its first question when it is shown.
    void startPractice(const kvetlor::RoundSummary& round);

signals:
    // The question's photographs are all in their boxes, or told as failed.
    void picturesArrived();
    // The question's files are all read, their failures to load told; decoding may go on.
    void picturesLoaded();

protected:
    QAbstractButton* defaultButton() const override;
    bool keyAction(QWidget& receiver, int key) override;
    // The main window closing ends the program.
    void closeEvent(QCloseEvent* event) override;

private:
    void openPictureView(const PictureBox& box);
    void nextQuestion();
    void endRound(int wrongAnswers);
    void showQuestionNo();
    void prepareNextQuestion();
    void focusAnswer();

    // The photographs of the round that follows this one, drawn ahead so that its first
    // question's can be prepared meanwhile.
    const RoundPhotographs& upcomingPhotos() const;
    RoundPhotographs drawPhotos() const;

    SeedSource seed_;
    Album album_;
    RoundState round_;
    RoundPhotographs nextRoundPhotos_;
    QPointer<TForm2> startWindow_;
    ActivationWatch* activation_ = nullptr;
    QuestionPictures* pictures_ = nullptr;
    ReviewPhotos* reviewPhotos_ = nullptr;
    // Set until the quiz window takes the focus for a round's first question.
    bool newRound_ = true;
};

} // namespace kvetlor
