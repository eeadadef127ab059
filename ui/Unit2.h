#pragma once

#include "quiz/RoundRules.h"
#include "ui/FormWindow.h"

#include <QPointer>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kvetlor {

class ErrorDisplay;
class PictureBox;
class ReviewWindow;
class RoundPhotos;

// The start window: the level panel, the result panel and the enlarged picture view in one
// window. Shows itself on creation; afterwards it is only hidden and shown again. "OK" on the
// level panel shows quizWindow, which reads the chosen level from here.
class TForm2 : public FormWindow {
    Q_OBJECT

public:
    TForm2(QWidget& quizWindow, ErrorDisplay& errors);

    // The controls by their designer names, owned by the window.
    PictureBox* Image1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QPushButton* Button1 = nullptr;
    // Beside the levels, when the round asks fewer plants than all: how many.
    QLabel* RoundLength = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;
    // "Přehled chyb", on the result panel after a round with a wrong answer.
    QPushButton* Button4 = nullptr;

    void FormCreate();
    void Button1Click();
    void Button3Click();
    void Button2Click();
    void FormClose();
    void Image1Click();
    void Button4Click();

    // The number of questions the next rounds ask; the level panel tells it when plants are left
    // out.
    void setRoundLength(int questions);
    // Whether the level panel has "Pokročilý" checked rather than "Začátečník".
    bool advancedChosen() const;

    void ShowPictureView(const PictureBox& box);
    // The result panel, with the round's score.
    void ShowResult(const RoundSummary& round);
    // The same, with the thumbnails of the round's wrong answers for its review.
    void ShowResult(const RoundSummary& round, std::shared_ptr<const RoundPhotos> photos);
    // The review of the round on the result panel, while it is open or was opened; else null.
    ReviewWindow* review() const;

signals:
    // "Procvičit chyby" in the review of round.
    void practiceRequested(const kvetlor::RoundSummary& round);

protected:
    QAbstractButton* defaultButton() const override;
    bool keyAction(QWidget& receiver, int key) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPictureView();
    void fitScore();
    void reviewClosed();
    void practise();

    QWidget& quizWindow_;
    ErrorDisplay& errors_;
    bool pictureView_ = false;
    // The round on the result panel, for its review.
    RoundSummary round_;
    std::shared_ptr<const RoundPhotos> photos_;
    QPointer<ReviewWindow> review_;
    // Where the focus was when the review opened.
    QPointer<QWidget> reviewReturn_;
};

} // namespace kvetlor
