#pragma once

#include "quiz/Album.h"
#include "quiz/Catalogue.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kvetlor {

struct DecodedImage;
class QuestionPictures;
class WorkerThreads;

// The most a thumbnail of the review takes, in logical pixels.
inline constexpr QSize ThumbnailBox{128, 96};

// image turned to its orientation and shrunk to fit in box device pixels, never enlarged: each
// pixel the mean of all the image's pixels under it, so that fine stems and hairs come out as
// they look, not dropped or doubled as by the nearest pixel. Reads the whole image once.
// photograph is the photograph's own size after the orientation, when the image was decoded
// smaller than that: the thumbnail keeps the photograph's proportions, not the image's rounding.
QImage MakeThumbnail(const DecodedImage& image, QSize box, QSize photograph = {});

// One photograph of a question as the review shows it.
struct ReviewPhoto {
    PictureSet set = PictureSet::Set0;
    // Null while it is being made, and for a photograph that failed.
    QImage thumbnail;
    // Why there is none: the photograph's own load or decoding error.
    QString failure;
    bool settled = false;
};

// The photographs of one round's wrong answers, by the answer's index in the round's record.
class RoundPhotos : public QObject {
    Q_OBJECT

public:
    // The photographs answer's question showed, in the order of PictureSets; none for an answer
    // not captured.
    std::vector<ReviewPhoto> photos(std::size_t answer) const;

signals:
    // A photograph of answer has its thumbnail, or is told as failed.
    void changed(std::size_t answer);

private:
    friend class ReviewPhotos;
    std::map<std::size_t, std::vector<ReviewPhoto>> photos_;
};

// Keeps a thumbnail of each photograph a wrongly answered question showed, for the review. Made on
// a worker thread from the image the quiz window already decoded, so nothing is read or decoded
// again and no full-size image stays: a worker holds one only while it shrinks it.
class ReviewPhotos : public QObject {
    Q_OBJECT

public:
    ReviewPhotos(const QuestionPictures& pictures, QObject* parent = nullptr);
    // Waits for a thumbnail being made, a few milliseconds at most.
    ~ReviewPhotos() override;
    ReviewPhotos(const ReviewPhotos&) = delete;
    ReviewPhotos& operator=(const ReviewPhotos&) = delete;

    // The question on screen, showing files, was answered wrong; answer is its index in the
    // round's record. Photographs still on their way are taken when they come, while it is on
    // screen.
    void capture(std::size_t answer, const QuestionFiles& files);
    // The question on screen is left: a photograph that has not come by now is told as failed.
    void leave();
    // The round's photographs, still being filled; the next round's start afresh.
    std::shared_ptr<RoundPhotos> finishRound();

private:
    struct Mailbox;
    struct Order {
        std::weak_ptr<RoundPhotos> round;
        std::size_t answer = 0;
        std::size_t index = 0;
    };

    void take(std::size_t answer, std::size_t index);
    void settle(const std::shared_ptr<RoundPhotos>& round, std::size_t answer, std::size_t index,
                const QImage& thumbnail, const QString& failure);
    void pictureCame(PictureSet set);
    // Called queued by the worker once a thumbnail is made.
    Q_INVOKABLE void collect();

    const QuestionPictures& pictures_;
    std::shared_ptr<RoundPhotos> round_;
    // The photographs of the question on screen still on their way: answer and set.
    std::vector<std::pair<std::size_t, PictureSet>> waiting_;
    std::map<std::uint64_t, Order> orders_;
    std::uint64_t nextOrder_ = 0;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<WorkerThreads> workers_;
};

} // namespace kvetlor
