#include "ui/Unit2.h"

#include "pictures/PictureBox.h"
#include "ui/Accessibility.h"
#include "ui/ControlPlace.h"
#include "ui/ErrorDisplay.h"
#include "ui/Look.h"
#include "ui/ReviewPhotos.h"
#include "ui/ReviewWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <array>

namespace kvetlor {

namespace {

constexpr std::array<ControlPlace, 11> Places{{
    {"Image1", 0, 0, 361, 161},
    {"GroupBox1", 24, 24, 337, 105},
    {"RadioButton1", 16, 32, 113, 17},
    {"RadioButton2", 16, 72, 113, 17},
    {"Button1", 248, 72, 75, 25},
    // Beside the levels: how long the round is when plants are left out.
    {"RoundLength", 136, 20, 193, 44},
    {"GroupBox2", 24, 24, 337, 105},
    {"Label1", 24, 32, AutoSize, AutoSize},
    {"Button2", 241, 72, 75, 25},
    {"Button3", 160, 72, 75, 25},
    // Left of the other two, under the score, so that the panel keeps its size.
    {"Button4", 24, 72, 130, 25},
}};

// The result panel keeps this outer size, whatever frame the window system draws.
constexpr QSize ResultOuterSize{392, 183};

constexpr int ScorePixels = 21;

QFont ScoreFont(int pixels) {
    return PixelFont(QStringLiteral("Arial"), pixels, true);
}

} // namespace

TForm2::TForm2(QWidget& quizWindow, ErrorDisplay& errors)
    : FormWindow(QStringLiteral("Start page"), QSize(386, 157))
    , quizWindow_(quizWindow)
    , errors_(errors) {
    setObjectName(QStringLiteral("Form2"));
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, false));

    Image1 = MakeControl<PictureBox>(*this, "Image1", Places);
    Image1->hide();

    GroupBox1 = MakeControl<QGroupBox>(*this, "GroupBox1", Places);
    GroupBox1->setTitle(QStringLiteral("   Obtížnost   "));
    RadioButton1 = MakeControl<QRadioButton>(*GroupBox1, "RadioButton1", Places);
    RadioButton1->setText(QStringLiteral("Začátečník"));
    RadioButton1->setChecked(true);
    RadioButton2 = MakeControl<QRadioButton>(*GroupBox1, "RadioButton2", Places);
    RadioButton2->setText(QStringLiteral("Pokročilý"));
    Button1 = MakeControl<QPushButton>(*GroupBox1, "Button1", Places);
    Button1->setText(QStringLiteral("OK"));
    RoundLength = MakeControl<QLabel>(*GroupBox1, "RoundLength", Places);
    RoundLength->setWordWrap(true);
    RoundLength->hide();

    GroupBox2 = MakeControl<QGroupBox>(*this, "GroupBox2", Places);
    GroupBox2->setTitle(QStringLiteral("        "));
    GroupBox2->hide();
    Label1 = MakeControl<QLabel>(*GroupBox2, "Label1", Places);
    Label1->setFont(ScoreFont(ScorePixels));
    SetColours(*Label1, {{QPalette::WindowText, QColor(255, 0, 0)}});
    Button2 = MakeControl<QPushButton>(*GroupBox2, "Button2", Places);
    Button2->setText(QStringLiteral("Konec"));
    Button3 = MakeControl<QPushButton>(*GroupBox2, "Button3", Places);
    Button3->setText(QStringLiteral("Znovu"));
    Button4 = MakeControl<QPushButton>(*GroupBox2, "Button4", Places);
    Button4->setText(QStringLiteral("&Přehled chyb"));
    Button4->hide();

    for (QGroupBox* panel : {GroupBox1, GroupBox2}) {
        panel->setFont(TimesBoldItalic());
        SetColours(*panel, {{QPalette::WindowText, Qt::black}});
    }
    for (QRadioButton* level : {RadioButton1, RadioButton2})
        SetColours(*level, {{QPalette::WindowText, Qt::white}});
    RoundLength->setFont(font());
    SetColours(*RoundLength, {{QPalette::WindowText, Qt::white}});

    // The group boxes' titles are blank or padded with spaces; a screen reader gets plain names.
    // The enlarged photograph, like the small ones, never tells the plant.
    NameControl(*Image1, QStringLiteral("Zvětšená fotografie"));
    NameControl(*GroupBox1, QStringLiteral("Obtížnost"));
    NameControl(*GroupBox2, QStringLiteral("Výsledek"));

    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);

    // The enlarged photograph zooms up to its full resolution; a click without a drag closes it.
    Image1->setZoomable(true);
    connect(Image1, &PictureBox::zoomChanged, this,
            [this](int percent) { Announce(*Image1, ZoomText(percent)); });
    connect(Image1, &PictureBox::clicked, this, &TForm2::Image1Click);
    connect(Image1, &PictureBox::decodeFailed, this,
            [&errors](const QString& message) { errors.report(message); });
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);

    FormCreate();
}

void TForm2::FormCreate() {
    // The level panel is the state the window is built in. Showing it starts the dialogue with
    // the user; the program's event loop then serves both windows until one of them ends it.
    show();
}

void TForm2::Button1Click() {
    quizWindow_.show();
    quizWindow_.raise();
    quizWindow_.activateWindow();
    hide();
}

void TForm2::Button3Click() {
    HideControl(*GroupBox2);
    GroupBox1->show();
    // As at the first start, so that the same keys choose the same level.
    (RadioButton2->isChecked() ? RadioButton2 : RadioButton1)->setFocus(Qt::OtherFocusReason);
}

void TForm2::Button2Click() {
    QCoreApplication::exit(0);
}

void TForm2::FormClose() {
    QCoreApplication::exit(0);
}

void TForm2::Image1Click() {
    hide();
}

void TForm2::setRoundLength(int questions) {
    if (questions >= QuestionsPerRound) {
        RoundLength->hide();
        return;
    }
    RoundLength->setText(
        QStringLiteral("Otázek v kole: %1 z %2. Ostatní rostliny nemají fotografie.")
            .arg(questions)
            .arg(QuestionsPerRound));
    RoundLength->show();
}

bool TForm2::advancedChosen() const {
    return RadioButton2->isChecked();
}

void TForm2::ShowPictureView(const PictureBox& box) {
    // Maximised before it is mapped, so the window system shows it maximised in one step; a
    // picture view left minimised comes back maximised.
    releaseSize();
    pictureView_ = true;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    Copy(box, *Image1);
    fitPictureView();
    HideControl(*GroupBox1);
    HideControl(*GroupBox2);
    Image1->show();
    setWindowTitle(QStringLiteral("Detajl"));
    raise();
    activateWindow();
}

void TForm2::Button4Click() {
    if (review_ == nullptr) {
        review_ = new ReviewWindow(round_, photos_, errors_, *this);
        connect(review_, &ReviewWindow::closed, this, &TForm2::reviewClosed);
        connect(review_, &ReviewWindow::practiceRequested, this, &TForm2::practise);
    }
    reviewReturn_ = focusWidget();
    review_->show();
    review_->raise();
    review_->activateWindow();
}

ReviewWindow* TForm2::review() const {
    return review_;
}

void TForm2::reviewClosed() {
    raise();
    activateWindow();
    if (reviewReturn_ != nullptr && reviewReturn_->isVisible())
        reviewReturn_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// The quiz window takes the missed plants and comes up as "OK" on the level panel brings it.
void TForm2::practise() {
    review_->hide();
    emit practiceRequested(round_);
    Button1Click();
}

void TForm2::ShowResult(const RoundSummary& round) {
    ShowResult(round, nullptr);
}

void TForm2::ShowResult(const RoundSummary& round, std::shared_ptr<const RoundPhotos> photos) {
    // The last round's review goes with its result.
    if (review_ != nullptr)
        review_->deleteLater();
    review_ = nullptr;
    round_ = round;
    photos_ = std::move(photos);
    // Back to normal before it is mapped, so it never shows maximised on the way.
    pictureView_ = false;
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    show();
    Image1->resize(0, 0);
    HideControl(*Image1);
    fixClientSize(clientSizeForOuter(ResultOuterSize));
    HideControl(*GroupBox1);
    // The window itself has the focus, so that Enter presses Znovu, also when the result panel
    // comes back after a practice round: the review, modal over it, took the focus away from the
    // button that had it, and Qt would hand it to the first button on the way back.
    setFocus(Qt::OtherFocusReason);
    const bool missed = std::any_of(round.answers.begin(), round.answers.end(),
                                    [](const AnsweredQuestion& a) { return !a.right; });
    if (missed)
        Button4->show();
    else
        HideControl(*Button4);
    GroupBox2->show();
    setWindowTitle(QStringLiteral("Start page"));
    show();
    raise();
    activateWindow();
    Label1->setFont(ScoreFont(scaled(ScorePixels)));
    AnnounceLabel(*Label1, QString::fromUtf8(ScoreText(round)));
    fitScore();
}

// A practice round's score is longer than the panel is wide: its font shrinks until it fits
// with the margin it has on the left on the right as well. A full round's always fits at its
// own size.
void TForm2::fitScore() {
    const int room = GroupBox2->width() - 2 * Label1->x();
    for (int pixels = scaled(ScorePixels) - 1; Label1->width() > room && pixels >= scaled(12);
         --pixels) {
        Label1->setFont(ScoreFont(pixels));
        Label1->adjustSize();
    }
}

// The enlarged photograph's box takes the window's outer size, frame included, so it reaches a
// little past the client area and the photograph sits slightly off the client area's centre.
void TForm2::fitPictureView() {
    const QSize outer = frameGeometry().size();
    Image1->setGeometry(0, 0, outer.width(), outer.height());
}

bool TForm2::keyAction(QWidget& /*receiver*/, int key) {
    // Escape or Enter closes the enlarged photograph back to the quiz, as a click on it does;
    // the level and result panels keep Escape doing nothing.
    if (!pictureView_ || key == Qt::Key_Space)
        return false;
    Image1Click();
    // Where a click put the pointer over the quiz window, a key leaves the window system to
    // choose what comes to the front: the quiz is what the view was opened from.
    if (quizWindow_.isVisible())
        quizWindow_.activateWindow();
    return true;
}

QAbstractButton* TForm2::defaultButton() const {
    if (GroupBox1->isVisible())
        return Button1;
    if (GroupBox2->isVisible())
        return Button3;
    return nullptr;
}

void TForm2::closeEvent(QCloseEvent* event) {
    // Closing the enlarged photograph goes back to the quiz, as a click on it does.
    if (pictureView_) {
        event->ignore();
        Image1Click();
        return;
    }
    event->accept();
    FormClose();
}

void TForm2::hideEvent(QHideEvent* event) {
    FormWindow::hideEvent(event);
    // The enlarged photograph's copy goes with the view, so that its decoded image does not
    // outlive the question it belongs to. A view minimised by the user (a spontaneous hide)
    // keeps it for when it comes back.
    if (!event->spontaneous())
        Image1->clear();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (pictureView_ && Image1->isVisible() && Image1->zoomKey(event->key()))
        event->accept();
    else
        FormWindow::keyPressEvent(event);
}

void TForm2::changeEvent(QEvent* event) {
    FormWindow::changeEvent(event);
    // The picture view stays maximised until it is closed: a restore by the window manager
    // (a double click on the title bar) maximises it again.
    if (event->type() == QEvent::WindowStateChange && pictureView_ && isVisible() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm2::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    if (pictureView_)
        fitPictureView();
}

} // namespace kvetlor
