#include "ui/Unit1.h"

#include "pictures/JpegCodec.h"
#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"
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
#include <QTimer>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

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

// Relative luminance as the WCAG contrast ratio uses it: 0 for black, 1 for white.
double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The quiz button keeps its black text in the system's button colour, as long as black reads
// on it (4.5:1, the least for text); a dark theme's button (about 2:1) gives way to the light
// button face that the black text was chosen for.
QColor QuizButtonFace(const QColor& system) {
    const double blackContrast = (Luminance(system) + 0.05) / 0.05;
    return blackContrast >= 4.5 ? system : QColor(240, 240, 240);
}

QString Caption(ButtonPhase phase) {
    return Text(ButtonPhaseCaption(phase));
}

// The photographs item shows, in the order of PictureSets.
std::vector<std::filesystem::path> ItemPicturePaths(int item) {
    std::vector<std::filesystem::path> paths;
    for (PictureSet set : PictureSets)
        if (HasPicture(set, item))
            paths.push_back(PicturePath(set, item));
    return paths;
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

    for (PictureBox* box : {Image1, Image3, Image2}) {
        box->setImagePool(pool_);
        connect(box, &PictureBox::decodeFailed, this, &TForm1::reportPictureError);
    }
    connect(Image1, &PictureBox::clicked, this, &TForm1::Image1Click);
    connect(Image2, &PictureBox::clicked, this, &TForm1::Image2Click);
    connect(Image3, &PictureBox::clicked, this, &TForm1::Image3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    activation_ = new ActivationWatch(*this);
    connect(activation_, &ActivationWatch::activated, this, &TForm1::FormActivate);
    preparer_ = new PicturePreparer(this);
    preparer_->setImagePool(pool_);
    connect(preparer_, &PicturePreparer::pictureTaken, this, &TForm1::showTakenPicture);
    connect(preparer_, &PicturePreparer::takenAll, this, &TForm1::prepareNextQuestion);
    connect(preparer_, &PicturePreparer::takenAll, this, &TForm1::picturesArrived);
    pictureHold_ = new QTimer(this);
    pictureHold_->setSingleShot(true);
    pictureHold_->setInterval(16);
    connect(pictureHold_, &QTimer::timeout, this, &TForm1::releasePictureArea);

    FormCreate();
}

void TForm1::setStartWindow(TForm2* startWindow) {
    startWindow_ = startWindow;
    activation_->setOrigin(startWindow);
}

bool TForm1::picturesPending() const {
    return preparer_->taking();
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
    PlanNextItem(round_, seed_);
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
    MoveToNextItem(round_, seed_);
    RecordQuestion(round_);
    showQuestionNo();
    focusAnswer();
    LoadItemPictures();
    PlanNextItem(round_, seed_);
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
    PlanNextItem(round_, seed_);
}

void TForm1::showQuestionNo() {
    AnnounceLabel(*Label6, Text(QuestionLabel(round_.QuestionNo)),
                  QStringLiteral("Otázka %1").arg(round_.QuestionNo));
}

void TForm1::LoadItemPictures() {
    const std::array<PictureBox*, 3> boxes{Image1, Image3, Image2};
    holdPictureArea();
    // A hidden box is never drawn or clicked, so it keeps no earlier plant's photograph. The last
    // question's images are freed off this thread, unless something else still shows them, and
    // before this question's files are read: their memory goes back to the pool for them.
    std::vector<JpegPicture> outgoing;
    for (PictureBox* box : boxes) {
        box->hide();
        outgoing.push_back(box->picture());
        box->clear();
    }
    preparer_->release(std::move(outgoing));
    // Prepared while the last question was answered, or read and decoded now, all at once; each
    // comes to its box from the preparer, a file that does not answer with its error.
    std::vector<std::filesystem::path> paths;
    takenBoxes_ = {};
    for (std::size_t i = 0; i < PictureSets.size(); ++i) {
        if (!HasPicture(PictureSets[i], round_.CurrentItem))
            continue;
        takenBoxes_[paths.size()] = boxes[i];
        paths.push_back(PicturePath(PictureSets[i], round_.CurrentItem));
        boxes[i]->show();
    }
    preparer_->take(paths);
}

void TForm1::showTakenPicture(std::size_t index, const PreparedPicture& prepared) {
    PictureBox& box = *takenBoxes_.at(index);
    if (prepared.loadError) {
        // Never leave an earlier plant's photograph in the box; the other sets still load.
        box.clear();
        reportPictureError(QString::fromUtf8(prepared.loadError->c_str()));
    } else {
        box.setPicture(prepared.picture);
    }
}

void TForm1::prepareNextQuestion() {
    releasePictureArea();
    // The next question's photographs are decoded while this one's are held: both share a budget.
    DecodeCost shown;
    for (const PictureBox* box : {Image1, Image3, Image2})
        shown = Combine(shown, box->picture().cost());
    preparer_->prepare(ItemPicturePaths(round_.NextItem), shown);
}

void TForm1::holdPictureArea() {
    if (!GroupBox1->isVisible())
        return;
    GroupBox1->setUpdatesEnabled(false);
    pictureHold_->start();
}

void TForm1::releasePictureArea() {
    pictureHold_->stop();
    if (!GroupBox1->updatesEnabled())
        GroupBox1->setUpdatesEnabled(true);
}

void TForm1::reportPictureError(const QString& message) {
    // What the box is about must be on screen under it, not the last question's photographs.
    releasePictureArea();
    pendingErrors_ << message;
    // A box is open: the rest follow it when it is dismissed, in the order they came.
    if (reportingErrors_)
        return;
    reportingErrors_ = true;
    while (!pendingErrors_.isEmpty())
        errors_.report(pendingErrors_.takeFirst());
    reportingErrors_ = false;
}

QAbstractButton* TForm1::defaultButton() const {
    return BitBtn1;
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::exit(0);
}

} // namespace kvetlor
