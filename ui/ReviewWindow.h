#pragma once

#include "quiz/Catalogue.h"
#include "quiz/Review.h"
#include "quiz/RoundRules.h"
#include "ui/FormWindow.h"

#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;

namespace kvetlor {

class EnlargedView;
class ErrorDisplay;
class RoundPhotos;
struct ReviewPhoto;

// The answer as the review shows it, marked where it differs from the right name: red for what
// is wrong or extra (a space as ␣), green for what is missing; "(nic)" when nothing was given.
QString MarkedAnswerHtml(const AnsweredQuestion& answer);

// A photograph of a question in the review: its thumbnail, or an empty frame when it failed.
// Enter or a click opens it enlarged.
class ReviewThumbnail : public QPushButton {
    Q_OBJECT

public:
    ReviewThumbnail(PictureSet set, QWidget& parent);

    PictureSet set() const { return set_; }
    const QImage& thumbnail() const { return thumbnail_; }
    void setPhoto(const ReviewPhoto& photo);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureSet set_;
    QImage thumbnail_;
};

// One wrongly answered question: its photographs, the right name with its Latin one, and the
// answer given, marked. A screen reader reads it as one sentence.
class ReviewRow : public QWidget {
    Q_OBJECT

public:
    ReviewRow(int questionNo, const AnsweredQuestion& answer, int width, QWidget& parent);

    int item() const { return item_; }
    // The photograph a thumbnail of this row stands for.
    const std::filesystem::path& file(const ReviewThumbnail& thumbnail) const;
    std::vector<ReviewThumbnail*> thumbnails() const { return thumbnails_; }
    void setPhotos(const std::vector<ReviewPhoto>& photos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int item_;
    QuestionFiles photographs_;
    std::vector<ReviewThumbnail*> thumbnails_;
};

// The rows' list, so that a screen reader hears a list of them.
class ReviewList : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

// The review of a finished round, "Přehled chyb": every wrong answer in the order asked. Closed
// by its close button, Escape or "Zavřít"; "Procvičit chyby" asks for a practice round of the
// missed plants.
class ReviewWindow : public FormWindow {
    Q_OBJECT

public:
    // photos: the round's thumbnails, still being made; owner: the window it belongs to, which it
    // stays above.
    ReviewWindow(const RoundSummary& round, std::shared_ptr<const RoundPhotos> photos,
                 ErrorDisplay& errors, QWidget& owner);
    ~ReviewWindow() override;

    QScrollArea* Rows = nullptr;
    QLabel* Legend = nullptr;
    QPushButton* PracticeButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // The rows, in the order asked.
    const std::vector<ReviewRow*>& rows() const { return rows_; }
    EnlargedView* enlargedView() const { return enlarged_; }

signals:
    void practiceRequested();
    // The window was closed, by any of its ways.
    void closed();

protected:
    QAbstractButton* defaultButton() const override { return nullptr; }
    bool keyAction(QWidget& receiver, int key) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPhotos(std::size_t answer);
    void enlarge(const ReviewRow& row, const ReviewThumbnail& thumbnail);

    std::shared_ptr<const RoundPhotos> photos_;
    // By the answer's index in the round's record.
    std::vector<std::pair<std::size_t, ReviewRow*>> answerRows_;
    std::vector<ReviewRow*> rows_;
    EnlargedView* enlarged_ = nullptr;
};

} // namespace kvetlor
