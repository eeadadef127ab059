/*
 * Builds a window that lists a round's wrong answers, a row for each with its thumbnails, the
 * right names and the given answer with its errors marked. The constructor lays out all rows once
 * from the round's record; afterwards only the thumbnails change, filled at the end of
 * construction and again when the shared photographs emit changed(). A click on a thumbnail passes
 * the photograph's path to the enlarged view, while the practice request and the closing leave the
 * window as signals.
 */
#include "ui/ReviewWindow.h"

#include "pictures/PictureBox.h"
#include "ui/Accessibility.h"
#include "ui/ControlPlace.h"
#include "ui/EnlargedView.h"
#include "ui/Look.h"
#include "ui/ReviewPhotos.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <array>

namespace kvetlor {

namespace {

constexpr QSize ClientSize{760, 560};

constexpr std::array<ControlPlace, 4> Places{{
    {"Rows", 8, 8, 744, 468},
    {"Legend", 8, 484, AutoSize, AutoSize},
    {"PracticeButton", 456, 524, 176, 28},
    {"CloseButton", 640, 524, 112, 28},
}};

// Inside a row: up to three thumbnails side by side, then the texts.
constexpr int Margin = 8;
// With three photographs to a question this is 8 + 3 * (128 + 8) = 416. A row with fewer keeps it,
// so that the texts of all rows line up.
constexpr int TextLeft =
    Margin + static_cast<int>(PicturesPerQuestion) * (ThumbnailBox.width() + Margin);
constexpr int AnswerTop = 74;

const QColor RowColour{255, 236, 200};
const QColor WrongColour{160, 0, 0};
const QColor MissingBackground{200, 236, 200};
const QColor MissingColour{0, 90, 0};

// The text is escaped before the spans go round it, so that a typed < cannot become markup. The
// two kinds differ in their line, over or under, as well as in colour.
QString Styled(const QString& text, bool missing) {
    // A space that is wrong or missing would be invisible; it shows as an open box.
    QString shown = text.toHtmlEscaped();
    shown.replace(QLatin1Char(' '), QChar(0x2423));
    // The strings go into one arg() call, which does not look for markers in what it has inserted,
    // so a typed %1 stays as it is.
    return missing ? QStringLiteral("<span style=\"background-color:%1; color:%2; "
                                    "text-decoration:overline\">%3</span>")
                         .arg(MissingBackground.name(), MissingColour.name(), shown)
                   : QStringLiteral("<span style=\"background-color:%1; color:#ffffff; "
                                    "text-decoration:underline\">%2</span>")
                         .arg(WrongColour.name(), shown);
}

QFont AnswerFont() {
    return PixelFont(QStringLiteral("Arial"), 16, false);
}

QAccessibleInterface* ReviewAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(ReviewRow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ListItem);
    if (className == QLatin1String(ReviewList::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::List);
    return nullptr;
}

} // namespace

QString MarkedAnswerHtml(const AnsweredQuestion& answer) {
    if (answer.answer.empty())
        return QStringLiteral("<span style=\"color:#505050\">%1</span>")
            .arg(QString::fromUtf8(NoAnswer));
    const AnswerMarks marks =
        MarkAnswer(answer.answer, ItemNames[static_cast<std::size_t>(answer.item)]);
    // pre-wrap keeps runs of spaces in the answer, which HTML would fold into one, and still lets
    // long lines break.
    QString html = QStringLiteral("<p style=\"white-space:pre-wrap\">");
    for (const MarkedSegment& segment : marks.segments) {
        switch (segment.kind) {
        case MarkedSegment::Kind::Same:
            html += QString::fromUtf8(segment.given).toHtmlEscaped();
            break;
        case MarkedSegment::Kind::Wrong:
            html += Styled(QString::fromUtf8(segment.given), false);
            break;
        case MarkedSegment::Kind::Missing:
            html += Styled(QString::fromUtf8(segment.expected), true);
            break;
        }
    }
    return html + QStringLiteral("</p>");
}

ReviewThumbnail::ReviewThumbnail(PictureSet set, QWidget& parent)
    : QPushButton(&parent)
    , set_(set) {
    setObjectName(QString::fromUtf8(set.boxName()));
    NameControl(*this, QString::fromUtf8(set.spokenName()));
    resize(ThumbnailBox);
}

void ReviewThumbnail::setPhoto(const ReviewPhoto& photo) {
    thumbnail_ = photo.thumbnail;
    // A failure is told in the description alone; on screen a failed photograph looks like one
    // still being made.
    setAccessibleDescription(photo.failure);
    setCursor(thumbnail_.isNull() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ReviewThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!thumbnail_.isNull()) {
        // Made for the box at the designer's size; a window shrunk to its screen draws it smaller.
        const QSizeF size = thumbnail_.deviceIndependentSize().boundedTo(QSizeF(this->size()));
        // This only ever shrinks: a 128 by 85 thumbnail in a button of 64 by 48 becomes 64 by
        // 42.5, and one smaller than the button keeps its size and is centred.
        const QSizeF fitted = thumbnail_.deviceIndependentSize().scaled(size, Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        // Copied in device pixels, in bands as the picture boxes draw; only a thumbnail made for
        // another size is scaled first.
        const QTransform toDevice = painter.deviceTransform();
        const QRect onDevice = toDevice.mapRect(target).toRect();
        // The view borrows thumbnail_'s pixels for this paint alone; the ratio set on it below
        // leaves thumbnail_'s own, which the layout above depends on.
        QImage shown =
            thumbnail_.size() == onDevice.size()
                // A view of its pixels, not a copy.
                ? QImage(thumbnail_.constBits(), thumbnail_.width(), thumbnail_.height(),
                         thumbnail_.bytesPerLine(), thumbnail_.format())
                : thumbnail_.scaled(onDevice.size(), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
        // One image pixel per device pixel, whatever ratio the thumbnail was made for.
        shown.setDevicePixelRatio(1);
        painter.save();
        // Undoes the painter's own scaling and offset, so that coordinates are device pixels;
        // restored for the focus frame, which is drawn in the button's units.
        painter.setWorldTransform(toDevice.inverted());
        DrawInBands(painter, onDevice.topLeft(), shown, shown.rect());
        painter.restore();
    } else {
        painter.setPen(QColor(150, 110, 60));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 3));
        // A pen of 3 reaches one pixel to each side of its line, so the line lies one pixel in and
        // the frame covers the outermost three.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

ReviewRow::ReviewRow(int questionNo, const AnsweredQuestion& answer, int width, QWidget& parent)
    : QWidget(&parent)
    , item_(answer.item)
    , photographs_(answer.photographs) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    SetColours(*this, {{QPalette::Window, RowColour}, {QPalette::WindowText, Qt::black}});

    int left = Margin;
    for (PictureSet set : PictureSets) {
        // A set without a file gets no button and leaves no gap: the first thumbnail made is at 8
        // and the second at 144, whatever their sets.
        if (!photographs_[set.order()])
            continue;
        auto* thumbnail = new ReviewThumbnail(set, *this);
        thumbnail->move(left, Margin);
        left += ThumbnailBox.width() + Margin;
        thumbnails_.push_back(thumbnail);
    }

    const auto item = static_cast<std::size_t>(item_);
    // Fonts set before the texts, which size the labels: the row is not in its window yet.
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("Name"));
    name->setFont(TimesBoldItalic());
    name->move(TextLeft, Margin);
    SetLabelText(*name,
                 QStringLiteral("%1. %2").arg(questionNo).arg(QString::fromUtf8(ItemNames[item])));
    auto* latin = new QLabel(this);
    latin->setObjectName(QStringLiteral("Latin"));
    // Botanical names are set in italics.
    QFont latinFont = PixelFont(QStringLiteral("Times New Roman"), 16, false);
    latinFont.setItalic(true);
    latin->setFont(latinFont);
    latin->move(TextLeft, Margin + 24);
    SetLabelText(*latin, QString::fromUtf8(LatinNames[item]));
    auto* caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("AnswerCaption"));
    caption->setFont(PixelFont(QStringLiteral("Arial"), 13, false));
    caption->move(TextLeft, AnswerTop - 18);
    SetLabelText(*caption, QStringLiteral("Vaše odpověď:"));

    auto* given = new QLabel(this);
    given->setObjectName(QStringLiteral("Answer"));
    given->setFont(AnswerFont());
    given->setTextFormat(Qt::RichText);
    given->setWordWrap(true);
    given->setAutoFillBackground(true);
    given->setMargin(3);
    SetColours(*given, {{QPalette::Window, Qt::white}, {QPalette::WindowText, Qt::black}});
    given->setText(MarkedAnswerHtml(answer));
    const int answerWidth = width - TextLeft - Margin;
    given->setGeometry(TextLeft, AnswerTop, answerWidth, given->heightForWidth(answerWidth));

    // The thumbnails alone need 96 + 2 * 8 = 112; an answer label taller than 31 pixels makes the
    // row grow.
    resize(width,
           std::max(ThumbnailBox.height() + 2 * Margin, given->geometry().bottom() + Margin));
    // Colours and lines tell a screen reader nothing, so the marks are also put into words.
    NameControl(*this, QString::fromUtf8(ReviewSentence(questionNo, answer)),
                QString::fromUtf8(DescribeMarks(MarkAnswer(answer.answer, ItemNames[item]))));
}

const std::filesystem::path& ReviewRow::file(const ReviewThumbnail& thumbnail) const {
    // value() throws for a set without a file, so thumbnail must be one of this row's own, which
    // are made just for sets that have one.
    return photographs_[thumbnail.set().order()].value();
}

void ReviewRow::setPhotos(const std::vector<ReviewPhoto>& photos) {
    // Matched by set, not position. A thumbnail without an entry in photos keeps what it shows, as
    // for an answer not captured.
    for (ReviewThumbnail* thumbnail : thumbnails_)
        for (const ReviewPhoto& photo : photos)
            if (photo.set == thumbnail->set())
                thumbnail->setPhoto(photo);
}

void ReviewRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? QColor(Qt::black) : QColor(200, 130, 0), focused ? 3 : 1));
    painter.drawRect(focused ? rect().adjusted(1, 1, -2, -2) : rect().adjusted(0, 0, -1, -1));
}

void ReviewRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ReviewRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Without photos an empty RoundPhotos takes their place, so that connecting and asking need no
// null checks.
ReviewWindow::ReviewWindow(const RoundSummary& round, std::shared_ptr<const RoundPhotos> photos,
                           ErrorDisplay& errors, QWidget& owner)
    : FormWindow(QStringLiteral("Přehled chyb"), ClientSize, &owner)
    , photos_(photos ? std::move(photos) : std::make_shared<const RoundPhotos>()) {
    setObjectName(QStringLiteral("ReviewWindow"));
    setFont(TimesBoldItalic());
    // The result panel waits underneath until the review is closed.
    setWindowModality(Qt::WindowModal);
    // Installed before the list and rows exist, so that the first request for their interfaces
    // already gets the list roles.
    QAccessible::installFactory(ReviewAccessible);

    // Built before the buttons, so that Tab runs through the rows first.
    Rows = MakeControl<QScrollArea>(*this, "Rows", Places);
    Rows->setFocusPolicy(Qt::NoFocus);
    Rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Rows->setBackgroundRole(QPalette::Window);
    // In the window before its rows are made, so that their labels measure their texts with the
    // font metrics of the screen they are drawn on.
    auto* list = new ReviewList;
    Rows->setWidget(list);
    list->setObjectName(QStringLiteral("RowList"));
    NameControl(*list, QStringLiteral("Chybné odpovědi"));
    // Leaves room for the vertical scroll bar whether it shows or not, so that no row runs under
    // it with the horizontal one switched off.
    const int width = Rows->width() - 2 * Rows->frameWidth() -
                      Rows->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Rows);
    int top = 0;
    // k is the index in the round's record, by which the photographs are filed too, so it counts
    // right answers as well: if just the answers at 1 and 4 are wrong, their rows are numbered 2
    // and 5 but named Row1 and Row2.
    for (std::size_t k = 0; k < round.answers.size(); ++k) {
        const AnsweredQuestion& answer = round.answers[k];
        if (answer.right)
            continue;
        auto* row = new ReviewRow(static_cast<int>(k) + 1, answer, width, *list);
        row->setObjectName(QStringLiteral("Row%1").arg(rows_.size() + 1));
        row->move(0, top);
        top += row->height() + Margin / 2;
        // The row is captured too, as the thumbnail knows its set but not the file.
        for (ReviewThumbnail* thumbnail : row->thumbnails())
            connect(thumbnail, &QPushButton::clicked, this,
                    [this, row, thumbnail] { enlarge(*row, *thumbnail); });
        rows_.push_back(row);
        answerRows_.emplace_back(k, row);
    }
    // The scroll area does not resize its widget by default, so the list gets its height here, at
    // least 1 when there are no rows.
    list->resize(width, std::max(top, 1));

    Legend = MakeControl<QLabel>(*this, "Legend", Places);
    Legend->setFont(PixelFont(QStringLiteral("Arial"), 13, false));
    Legend->setTextFormat(Qt::RichText);
    SetLabelText(*Legend,
                 QStringLiteral("%1 znak ve vaší odpovědi chybný nebo navíc (%2 je mezera), "
                                "%3 znak, který chybí")
                     .arg(Styled(QStringLiteral("a"), false), Styled(QStringLiteral(" "), false),
                          Styled(QStringLiteral("a"), true)));
    PracticeButton = MakeControl<QPushButton>(*this, "PracticeButton", Places);
    PracticeButton->setText(QStringLiteral("&Procvičit chyby"));
    CloseButton = MakeControl<QPushButton>(*this, "CloseButton", Places);
    CloseButton->setText(QStringLiteral("&Zavřít"));

    connect(PracticeButton, &QPushButton::clicked, this, &ReviewWindow::practiceRequested);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Thumbnails settled from now on come through this connection, those settled before through
    // the loop below.
    connect(photos_.get(), &RoundPhotos::changed, this, &ReviewWindow::showPhotos);
    for (const auto& [answer, row] : answerRows_)
        row->setPhotos(photos_->photos(answer));

    enlarged_ = new EnlargedView(errors, *this);
}

ReviewWindow::~ReviewWindow() = default;

// Takes all photographs of the answer again, as changed() does not say which one settled. An
// answer without a row is ignored.
void ReviewWindow::showPhotos(std::size_t answer) {
    for (const auto& [k, row] : answerRows_)
        if (k == answer)
            row->setPhotos(photos_->photos(answer));
}

void ReviewWindow::enlarge(const ReviewRow& row, const ReviewThumbnail& thumbnail) {
    // A photograph that failed has nothing to enlarge, as in the quiz window.
    if (thumbnail.thumbnail().isNull())
        return;
    enlarged_->showPhotograph(row.file(thumbnail));
}

bool ReviewWindow::keyAction(QWidget& /*receiver*/, int key) {
    if (key != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void ReviewWindow::closeEvent(QCloseEvent* event) {
    // The button, Escape and the window frame all end here, so closed() is emitted in this one
    // place.
    event->accept();
    emit closed();
}

} // namespace kvetlor
