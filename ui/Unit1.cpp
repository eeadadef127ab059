#include "ui/Unit1.h"

#include "pictures/PictureBox.h"
#include "pictures/PictureError.h"
#include "quiz/Catalogue.h"
#include "ui/ErrorDisplay.h"
#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>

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

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Caption(ButtonPhase phase) {
    return Text(ButtonPhaseCaption(phase));
}

} // namespace

TForm1::TForm1(ErrorDisplay& errors, SeedSource seed)
    : FormWindow(QStringLiteral("Kvetlor"), QSize(1018, 589))
    , errors_(errors)
    , seed_(std::move(seed)) {
    setObjectName(QStringLiteral("Form1"));
    setFont(TimesBoldItalic());

    // Created in tab order; Image2 after the other two, so it lies above them.
    GroupBox1 = MakeControl<QGroupBox>(*this, "GroupBox1", Places);
    SetColours(*GroupBox1, {{QPalette::WindowText, Qt::white}});
    Image1 = MakeControl<PictureBox>(*GroupBox1, "Image1", Places);
    Image3 = MakeControl<PictureBox>(*GroupBox1, "Image3", Places);
    Image2 = MakeControl<PictureBox>(*GroupBox1, "Image2", Places);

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
    SetColours(*BitBtn1, {{QPalette::ButtonText, Qt::black}});

    GroupBox3 = MakeControl<QGroupBox>(*this, "GroupBox3", Places);
    SetColours(*GroupBox3, {{QPalette::WindowText, Qt::white}});
    GroupBox3->hide();
    Label7 = MakeControl<QLabel>(*GroupBox3, "Label7", Places);
    SetLabelText(*Label7, QStringLiteral("  Chyb: "));
    Label3 = MakeControl<QLabel>(*GroupBox3, "Label3", Places);
    SetLabelText(*Label3, QString());

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);

    // What a screen reader reads. The photographs are named by their place, never by the plant,
    // which would give the answer away, and numbered as the eye meets them: left, right, then the
    // lower middle one (sets 0, 2 and 3). The button and Label1 read their texts.
    NameControl(*GroupBox1, QStringLiteral("Fotografie"));
    NameControl(*Image1, QStringLiteral("Fotografie 1"));
    NameControl(*Image3, QStringLiteral("Fotografie 2"));
    NameControl(*Image2, QStringLiteral("Fotografie 3"));
    NameControl(*GroupBox2, QStringLiteral("Odpověď"));
    NameControl(*ComboBox1, QStringLiteral("Název rostliny"),
                QStringLiteral("Vyberte název rostliny ze seznamu"));
    NameControl(*Edit1, QStringLiteral("Název rostliny"), QStringLiteral("Napište název rostliny"));
    NameControl(*GroupBox3, QStringLiteral("Oprava"));

    for (PictureBox* box : {Image1, Image3, Image2})
        connect(box, &PictureBox::decodeFailed, this,
                [this](const QString& message) { errors_.report(message); });
    connect(Image1, &PictureBox::clicked, this, &TForm1::Image1Click);
    connect(Image2, &PictureBox::clicked, this, &TForm1::Image2Click);
    connect(Image3, &PictureBox::clicked, this, &TForm1::Image3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    activation_ = new ActivationWatch(*this);
    connect(activation_, &ActivationWatch::activated, this, &TForm1::FormActivate);

    FormCreate();
}

void TForm1::setStartWindow(TForm2* startWindow) {
    startWindow_ = startWindow;
    activation_->setOrigin(startWindow);
}

void TForm1::FormCreate() {
    for (std::string_view name : ListNames)
        ComboBox1->addItem(Text(name));
    ComboBox1->setCurrentIndex(-1);
    // The generator is seeded from seed_ on every draw, so there is nothing to seed here.
    BeginRound(round_);
    LoadItemPictures();
    RecordQuestion(round_);
    showQuestionNo();
}

void TForm1::FormActivate() {
    if (startWindow_ == nullptr)
        return;
    startWindow_->hide();
    if (startWindow_->RadioButton1->isChecked()) {
        round_.Advanced = false;
        ComboBox1->show();
        HideControl(*Edit1);
        Label1->setBuddy(ComboBox1);
    } else if (startWindow_->RadioButton2->isChecked()) {
        round_.Advanced = true;
        Edit1->show();
        HideControl(*ComboBox1);
        Label1->setBuddy(Edit1);
    }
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
    const QString rightName = Text(ItemNames[static_cast<std::size_t>(round_.CurrentItem)]);
    switch (outcome.kind) {
    case PressOutcome::Kind::ShowCorrection:
    case PressOutcome::Kind::ShowCorrectionLast:
        GroupBox3->show();
        AnnounceLabel(*Label3, rightName);
        BitBtn1->setText(Caption(outcome.newPhase));
        AnnounceLabel(*Label7, Text(WrongLabel(outcome.wrongAnswers, round_.QuestionNo)));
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
    DrawNextItem(round_, seed_);
    RecordQuestion(round_);
    showQuestionNo();
    focusAnswer();
    LoadItemPictures();
}

void TForm1::endRound(int wrongAnswers) {
    if (startWindow_ != nullptr)
        startWindow_->ShowResult();
    hide();
    if (startWindow_ != nullptr)
        AnnounceLabel(*startWindow_->Label1,
                      Text(ScoreText(round_.Advanced, wrongAnswers, round_.QuestionNo)));
    BitBtn1->setText(Caption(ButtonPhase::Ok));
    newRound_ = true;
    BeginRound(round_);
    LoadItemPictures();
    RecordQuestion(round_);
    showQuestionNo();
    HideControl(*GroupBox3);
    Edit1->clear();
    ComboBox1->setCurrentIndex(-1);
    EnableControl(*Edit1, true);
    EnableControl(*ComboBox1, true);
}

void TForm1::showQuestionNo() {
    AnnounceLabel(*Label6, Text(QuestionLabel(round_.QuestionNo)),
                  QStringLiteral("Otázka %1").arg(round_.QuestionNo));
}

void TForm1::LoadItemPictures() {
    const std::array<PictureBox*, 3> boxes{Image1, Image3, Image2};
    for (PictureBox* box : boxes)
        box->hide();
    for (std::size_t i = 0; i < PictureSets.size(); ++i) {
        if (!HasPicture(PictureSets[i], round_.CurrentItem))
            continue;
        PictureBox& box = *boxes[i];
        box.show();
        try {
            Load(box, PicturePath(PictureSets[i], round_.CurrentItem));
        } catch (const PictureError& error) {
            // Never leave an earlier plant's photograph in the box; the other sets still load.
            box.clear();
            errors_.report(QString::fromUtf8(error.what()));
        }
    }
}

QAbstractButton* TForm1::defaultButton() const {
    return BitBtn1;
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::exit(0);
}

} // namespace kvetlor
