#include "ui/Unit1.h"

#include "pictures/PictureBox.h"
#include "quiz/Catalogue.h"
#include "quiz/Review.h"
#include "ui/Accessibility.h"
#include "ui/ActivationWatch.h"
#include "ui/ControlPlace.h"
#include "ui/ListComboBox.h"
#include "ui/Look.h"
#include "ui/QuestionPictures.h"
#include "ui/ReviewPhotos.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <utility>

namespace kvetlor {

namespace {

constexpr std::array<ControlPlace, 13> Places{{
    {"GroupBox1", 8, 16, 785, 553},
    {"Image1", 11, 16, 335, 529},
    {"Image3", 352, 16, 409, 529},
    {"Image2", 248, 320, 249, 238},
    {"GroupBox2", 808, 16, 185, 177},
    {"Label1", 16, 16, AutoSize, AutoSize},
    {"ComboBox1", 16, 40, 161, 27},
    {"Edit1", 16, 40, 153, 27},
    {"Label6", 16, 136, AutoSize, AutoSize},
    {"BitBtn1", 88, 130, 75, 25},
    {"GroupBox3", 808, 224, 185, 89},
    {"Label7", 8, 0, AutoSize, AutoSize},
    {"Label3", 12, 24, AutoSize, AutoSize},
}};

QString Caption(ButtonPhase phase) {
    return QString::fromUtf8(ButtonPhaseCaption(phase));
}

} // namespace

TForm1::TForm1(ErrorDisplay& errors, SeedSource seed, Album album)
    : FormWindow(QStringLiteral("Kvetlor"), QSize(1018, 589))
    , seed_(std::move(seed))
    , album_(std::move(album)) {
    setObjectName(QStringLiteral("Form1"));
    setFont(TimesBoldItalic());

    // Created in tab order; Image2 after the other two, so it lies above them.
    GroupBox1 = MakeControl<QGroupBox>(*this, "GroupBox1", Places);
    SetColours(*GroupBox1, {{QPalette::WindowText, Qt::white}});
    QuestionPictures::Boxes boxes{};
    for (PictureSet set : PictureSets) {
        PictureBox* box = MakeControl<PictureBox>(*GroupBox1, set.boxName(), Places);
        NameControl(*box, QString::fromUtf8(set.spokenName()));
        boxes[set.order()] = box;
    }
    Image1 = boxes[PictureSet::Set0.order()];
    Image3 = boxes[PictureSet::Set2.order()];
    Image2 = boxes[PictureSet::Set3.order()];

    GroupBox2 = MakeControl<QGroupBox>(*this, "GroupBox2", Places);
    Label1 = MakeControl<QLabel>(*GroupBox2, "Label1", Places);
    SetLabelText(*Label1, QStringLiteral("Název"));
    ComboBox1 = MakeControl<ListComboBox>(*GroupBox2, "ComboBox1", Places);
    ComboBox1->setMaxVisibleItems(30);
    ComboBox1->setRowHeight(19);
    SetColours(*ComboBox1, {{QPalette::Button, Orange},
                            {QPalette::Base, Orange},
                            {QPalette::Window, Orange},
                            {QPalette::ButtonText, Qt::white},
                            {QPalette::Text, Qt::white},
                            {QPalette::WindowText, Qt::white}});
    ComboBox1->hide();
    Edit1 = MakeControl<QLineEdit>(*GroupBox2, "Edit1", Places);
    SetColours(*Edit1, {{QPalette::Base, Qt::white}, {QPalette::Text, Qt::black}});
    Edit1->hide();
    Label6 = MakeControl<QLabel>(*GroupBox2, "Label6", Places);
    Label6->setAutoFillBackground(true);
    SetColours(*Label6, {{QPalette::Window, Orange}, {QPalette::WindowText, Qt::white}});
    BitBtn1 = MakeControl<QPushButton>(*GroupBox2, "BitBtn1", Places);
    BitBtn1->setText(Caption(ButtonPhase::Ok));
    SetColours(*BitBtn1,
               {{QPalette::ButtonText, Qt::black},
                {QPalette::Button, QuizButtonFace(BitBtn1->palette().color(QPalette::Button))}});

    GroupBox3 = MakeControl<QGroupBox>(*this, "GroupBox3", Places);
    SetColours(*GroupBox3, {{QPalette::WindowText, Qt::white}});
    GroupBox3->hide();
    Label7 = MakeControl<QLabel>(*GroupBox3, "Label7", Places);
    SetLabelText(*Label7, QStringLiteral("  Chyb: "));
    Label3 = MakeControl<QLabel>(*GroupBox3, "Label3", Places);
    SetLabelText(*Label3, QString());

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);

    // What a screen reader reads; the photographs took their names from the set table. The
    // button and Label1 read their texts.
    NameControl(*GroupBox1, QStringLiteral("Fotografie"));
    NameControl(*GroupBox2, QStringLiteral("Odpověď"));
    NameControl(*ComboBox1, QStringLiteral("Název rostliny"),
                QStringLiteral("Vyberte název rostliny ze seznamu"));
    NameControl(*Edit1, QStringLiteral("Název rostliny"), QStringLiteral("Napište název rostliny"));
    NameControl(*GroupBox3, QStringLiteral("Oprava"));

    pictures_ = new QuestionPictures(boxes, *GroupBox1, errors, this);
    connect(pictures_, &QuestionPictures::allArrived, this, &TForm1::prepareNextQuestion);
    connect(pictures_, &QuestionPictures::allArrived, this, &TForm1::picturesArrived);
    connect(pictures_, &QuestionPictures::allLoaded, this, &TForm1::picturesLoaded);
    // The photographs after the answer, in the order they are read out; Enter or Space on one
    // opens it enlarged, as a click does. A focus frame marks the focused one.
    QWidget* previous = BitBtn1;
    for (PictureSet set : PictureSets) {
        PictureBox* photograph = box(set);
        // By Tab only: a click opens the photograph and leaves the focus where it was.
        photograph->setFocusPolicy(Qt::TabFocus);
        setTabOrder(previous, photograph);
        previous = photograph;
    }
    auto* frame = new QFocusFrame(GroupBox1);
    frame->setObjectName(QStringLiteral("PhotographFocus"));
    // The boxes' addresses only: focus also moves while the window is being destroyed.
    connect(qApp, &QApplication::focusChanged, frame, [frame, boxes](QWidget*, QWidget* now) {
        const bool photograph = std::find(boxes.begin(), boxes.end(), now) != boxes.end();
        frame->setWidget(photograph ? now : nullptr);
    });
    reviewPhotos_ = new ReviewPhotos(*pictures_, this);
    connect(Image1, &PictureBox::clicked, this, &TForm1::Image1Click);
    connect(Image2, &PictureBox::clicked, this, &TForm1::Image2Click);
    connect(Image3, &PictureBox::clicked, this, &TForm1::Image3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    activation_ = new ActivationWatch(*this);
    connect(activation_, &ActivationWatch::activated, this, &TForm1::FormActivate);

    // The boxes at their size on this screen before the first photographs are read for them.
    fitToScreen();
    FormCreate();
}

void TForm1::setStartWindow(TForm2* startWindow) {
    startWindow_ = startWindow;
    startWindow->setRoundLength(RoundLength(round_));
    activation_->setOrigin(startWindow);
    connect(startWindow, &TForm2::practiceRequested, this, &TForm1::startPractice);
}

PictureBox* TForm1::box(PictureSet set) const {
    return &pictures_->box(set);
}

bool TForm1::picturesPending() const {
    return pictures_->pending();
}

bool TForm1::picturesLoading() const {
    return pictures_->loading();
}

void TForm1::FormCreate() {
    for (std::string_view name : ListNames)
        ComboBox1->addItem(QString::fromUtf8(name));
    ComboBox1->setCurrentIndex(-1);
    // The generator is seeded from seed_ on every draw, so there is nothing to seed here.
    for (int item : album_.leftOut())
        round_.LeftOut[static_cast<std::size_t>(item)] = true;
    round_.Photos = drawPhotos();
    nextRoundPhotos_ = drawPhotos();
    BeginRound(round_, seed_);
    LoadItemPictures();
    RecordQuestion(round_);
    showQuestionNo();
    PlanNextItem(round_, seed_);
}

void TForm1::FormActivate() {
    if (startWindow_ == nullptr)
        return;
    startWindow_->hide();
    round_.Advanced = startWindow_->advancedChosen();
    QWidget* answer = round_.Advanced ? static_cast<QWidget*>(Edit1) : ComboBox1;
    QWidget* other = round_.Advanced ? static_cast<QWidget*>(ComboBox1) : Edit1;
    answer->show();
    HideControl(*other);
    Label1->setBuddy(answer);
    // A round's first question is shown now; coming back from the picture view to a question
    // already shown leaves the focus where the user had it.
    if (newRound_) {
        newRound_ = false;
        focusAnswer();
    }
}

// The user types or picks the next name at once. A disabled control (the correction panel is
// shown) takes no focus, so there the focus stays where it was.
void TForm1::focusAnswer() {
    QWidget* answer = round_.Advanced ? static_cast<QWidget*>(Edit1) : ComboBox1;
    if (answer->isVisibleTo(this) && answer->isEnabled())
        answer->setFocus(Qt::OtherFocusReason);
}

void TForm1::Image1Click() {
    openPictureView(*Image1);
}
void TForm1::Image2Click() {
    openPictureView(*Image2);
}
void TForm1::Image3Click() {
    openPictureView(*Image3);
}

void TForm1::openPictureView(const PictureBox& box) {
    // A box whose photograph failed to load holds none and has nothing to enlarge.
    if (startWindow_ == nullptr || box.picture().empty())
        return;
    startWindow_->ShowPictureView(box);
}

void TForm1::BitBtn1Click() {
    const ButtonPhase phase =
        ButtonPhaseFromCaption(BitBtn1->text().toStdString()).value_or(ButtonPhase::Ok);
    if (phase == ButtonPhase::StartPage) {
        endRound(Judge(round_, {}, {}, phase).wrongAnswers);
        return;
    }
    EnableControl(*Edit1, false);
    EnableControl(*ComboBox1, false);
    // Some keyboards and input methods type "č" as c and a combining caron; the catalogue's names
    // are precomposed (NFC), so both answers are compared in that form. Nothing else is relaxed.
    const PressOutcome outcome = Judge(
        round_, ComboBox1->currentText().normalized(QString::NormalizationForm_C).toStdString(),
        Edit1->text().normalized(QString::NormalizationForm_C).toStdString(), phase);
    const auto item = static_cast<std::size_t>(round_.CurrentItem);
    const QString rightName = QString::fromUtf8(ItemNames[item]);
    switch (outcome.kind) {
    case PressOutcome::Kind::ShowCorrection:
    case PressOutcome::Kind::ShowCorrectionLast:
        // The review shows the photographs this question showed.
        reviewPhotos_->capture(round_.Answers.size() - 1, round_.Photos.of(round_.CurrentItem));
        // The Latin name helps a screen reader's user; the visible correction stays as it is.
        GroupBox3->setAccessibleDescription(QString::fromUtf8(LatinNames[item]));
        GroupBox3->show();
        BitBtn1->setText(Caption(outcome.newPhase));
        // Read as it is seen: the count above the name.
        AnnounceLabel(*Label7,
                      QString::fromUtf8(WrongLabel(outcome.wrongAnswers, round_.QuestionNo)));
        AnnounceLabel(*Label3, rightName);
        break;
    case PressOutcome::Kind::NextQuestion:
        nextQuestion();
        break;
    case PressOutcome::Kind::FinishRound:
        endRound(outcome.wrongAnswers);
        break;
    }
}

void TForm1::nextQuestion() {
    EnableControl(*Edit1, true);
    EnableControl(*ComboBox1, true);
    ComboBox1->setCurrentIndex(-1);
    Edit1->clear();
    BitBtn1->setText(Caption(ButtonPhase::Ok));
    HideControl(*GroupBox3);
    reviewPhotos_->leave();
    MoveToNextItem(round_, seed_);
    RecordQuestion(round_);
    showQuestionNo();
    focusAnswer();
    LoadItemPictures();
    PlanNextItem(round_, seed_);
}

void TForm1::endRound(int wrongAnswers) {
    std::shared_ptr<RoundPhotos> photos = reviewPhotos_->finishRound();
    if (startWindow_ != nullptr)
        startWindow_->ShowResult(SummariseRound(round_, wrongAnswers), std::move(photos));
    hide();
    BitBtn1->setText(Caption(ButtonPhase::Ok));
    newRound_ = true;
    // The photographs drawn for this round while the last one ended, its first prepared.
    round_.Photos = std::exchange(nextRoundPhotos_, drawPhotos());
    BeginRound(round_, seed_);
    LoadItemPictures();
    RecordQuestion(round_);
    showQuestionNo();
    HideControl(*GroupBox3);
    Edit1->clear();
    ComboBox1->setCurrentIndex(-1);
    EnableControl(*Edit1, true);
    EnableControl(*ComboBox1, true);
    PlanNextItem(round_, seed_);
}

void TForm1::startPractice(const RoundSummary& round) {
    BeginPractice(round_, MissedItems(round), seed_);
    // Practice shows the photographs the round showed; the next full round keeps its own.
    for (const AnsweredQuestion& answer : round.answers)
        round_.Photos.files[static_cast<std::size_t>(answer.item)] = answer.photographs;
    round_.Advanced = round.advanced;
    newRound_ = true;
    LoadItemPictures();
    RecordQuestion(round_);
    showQuestionNo();
    PlanNextItem(round_, seed_);
}

void TForm1::showQuestionNo() {
    AnnounceLabel(*Label6, QString::fromUtf8(QuestionLabel(round_.QuestionNo)),
                  QStringLiteral("Otázka %1").arg(round_.QuestionNo));
}

void TForm1::LoadItemPictures() {
    pictures_->show(round_.Photos.of(round_.CurrentItem));
}

// The question's photographs are all in: the next question's are read meanwhile, once this one's
// are on the screen.
void TForm1::prepareNextQuestion() {
    pictures_->afterPaint(
        [this, files = upcomingPhotos().of(round_.NextItem)] { pictures_->prepareAhead(files); });
}

const RoundPhotographs& TForm1::upcomingPhotos() const {
    return round_.QuestionNo >= RoundLength(round_) ? nextRoundPhotos_ : round_.Photos;
}

// Only plant folders have photographs to choose from, and only then is seed_ asked.
RoundPhotographs TForm1::drawPhotos() const {
    const bool choice = album_.layout() == Album::Layout::PlantFolders;
    return album_.draw(choice ? seed_() : 0);
}

bool TForm1::keyAction(QWidget& receiver, int key) {
    if (key == Qt::Key_Escape)
        return false;
    for (PictureSet set : PictureSets)
        if (&receiver == box(set)) {
            openPictureView(*box(set));
            return true;
        }
    return false;
}

QAbstractButton* TForm1::defaultButton() const {
    return BitBtn1;
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::exit(0);
}

} // namespace kvetlor
