#pragma once

#include "ui/FormKit.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kvetlor {

class ErrorDisplay;
class PictureBox;
class TForm1;

// The start window: the level panel, the result panel and the enlarged picture view in one
// window. Shows itself on creation; afterwards it is only hidden and shown again.
class TForm2 : public FormWindow {
    Q_OBJECT

public:
    TForm2(TForm1& quizWindow, ErrorDisplay& errors);
    ~TForm2() override;

    // The controls by their designer names, owned by the window.
    PictureBox* Image1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;

    void FormCreate();
    void Button1Click();
    void Button3Click();
    void Button2Click();
    void FormClose();
    void Image1Click();

    void ShowPictureView(const PictureBox& box);
    void ShowResult();

protected:
    QAbstractButton* defaultButton() const override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPictureView();

    TForm1& quizWindow_;
    bool pictureView_ = false;
};

} // namespace kvetlor
