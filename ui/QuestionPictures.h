#pragma once

#include "pictures/ImagePool.h"
#include "quiz/Album.h"
#include "quiz/Catalogue.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace kvetlor {

class ErrorDisplay;
class JpegPicture;
class PictureBox;
class PicturePreparer;
struct PictureRequest;
struct PreparedPicture;

// A question's photographs in the quiz window: which box shows which set, the files read and
// decoded on worker threads (the next question's while this one is answered), the photograph area
// held until they are in, and every failure told one error box at a time: question after
// question, each question's failures to load first, in the order of its sets, then its decoding
// faults in the same order, each once its box has shown it. A question moved on from still has
// all of its failures told, to load and (of the photographs that reached their boxes) to decode.
class QuestionPictures : public QObject {
    Q_OBJECT

public:
    using Boxes = std::array<PictureBox*, PicturesPerQuestion>;

    // boxes by set, in the order of PictureSets, all children of area; errors is told of every
    // photograph that fails to load or decode.
    QuestionPictures(const Boxes& boxes, QWidget& area, ErrorDisplay& errors,
                     QObject* parent = nullptr);
    ~QuestionPictures() override;
    QuestionPictures(const QuestionPictures&) = delete;
    QuestionPictures& operator=(const QuestionPictures&) = delete;

    PictureBox& box(PictureSet set) const { return *boxes_[set.order()]; }

    // Shows a question's photographs: the boxes of its sets are shown at once and each is filled
    // as its picture arrives; the other boxes are hidden. The last question's pictures go.
    void show(const QuestionFiles& files);
    // Reads and decodes a question's photographs in the background, for the show() that follows.
    void prepareAhead(const QuestionFiles& files);
    // Runs work once the window has painted what it was asked to paint so far, so that nothing
    // started on the way (reads and decodes for later on the workers) holds up the press's
    // frame; at the next show() at the latest, so that it still comes before that.
    void afterPaint(std::function<void()> work);
    // Whether photographs of the last show() are still on their way.
    bool pending() const;
    // Whether files of the last show() are still being read: a failure to load may still come.
    // Decoding may go on after that.
    bool loading() const { return loading_; }

    // What became of set's photograph of the last show().
    enum class Arrival { None, Pending, InBox, Failed };
    Arrival arrival(PictureSet set) const { return arrivals_[set.order()]; }
    // Why set's photograph of the last show() could not be loaded or decoded; empty when it was.
    const QString& failure(PictureSet set) const { return failures_[set.order()]; }

signals:
    // set's photograph is in its box; preparedAhead when it was read before show() asked.
    void pictureArrived(kvetlor::PictureSet set, bool preparedAhead);
    // set's photograph could not be loaded: its box stays empty and the error is told.
    void pictureFailed(kvetlor::PictureSet set);
    // Every photograph of the last show() is in its box, or told as failed.
    void allArrived();
    // Every file of the last show() is read, its failure to load told if it had one.
    void allLoaded();

protected:
    void customEvent(QEvent* event) override;

private:
    friend struct QuestionPicturesProbe;

    // What one show() has still to tell, by the index of its sets.
    struct Reports {
        std::uint64_t take = 0;
        QStringList loadErrors;
        bool filesLoaded = false;
        // Whether the photograph came (or failed to load), and whether it came with a decoding
        // fault that its box has not told yet: the faults of the sets after it wait for it.
        std::array<bool, PicturesPerQuestion> settled{};
        std::array<bool, PicturesPerQuestion> faultAwaited{};
        std::array<std::optional<QString>, PicturesPerQuestion> faults{};
        // The question on screen: a photograph still to come may yet bring a fault.
        bool current = true;
    };

    std::vector<PictureRequest> requests(const QuestionFiles& files) const;
    void takePicture(std::size_t index, const PreparedPicture& prepared);
    void decodeFailed(PictureSet set, const QString& message);
    Reports* reportsOf(std::uint64_t take);
    std::optional<QString> nextReport();
    // Shows what may be told now, one box at a time.
    void tellReports();
    void prepareEnlarged(const PictureBox& box);
    void enlargedDecoded(const JpegPicture& picture);
    void picturesTaken();
    void runAfterPaint();
    // The area keeps what it shows until the question's photographs are in, for one frame at
    // most, so that prepared ones replace the last question's in one step.
    void holdArea();
    void releaseArea();

    Boxes boxes_;
    QWidget& area_;
    ErrorDisplay& errors_;
    // Shared by the boxes and the preparer: each question's photographs reuse the last ones'
    // memory.
    std::shared_ptr<ImagePool> pool_ = std::make_shared<ImagePool>();
    PicturePreparer* preparer_ = nullptr;
    // The sets of the last show(), in the order their paths were asked for.
    std::array<std::optional<PictureSet>, PicturesPerQuestion> taken_{};
    std::array<Arrival, PicturesPerQuestion> arrivals_{};
    std::array<QString, PicturesPerQuestion> failures_;
    QTimer* hold_ = nullptr;
    // What each question still has to tell, oldest first; whether a box is open, and whether
    // show() is under way (no box opens inside it).
    std::deque<Reports> reports_;
    bool reporting_ = false;
    bool showing_ = false;
    // The take of the last show(), and whether its files are still being read.
    std::uint64_t currentTake_ = 0;
    bool loading_ = false;
    // Work for after the paint, and the number of the event posted for it (one that comes after
    // show() ran the work is stale).
    std::vector<std::function<void()>> afterPaint_;
    std::uint64_t afterPaintRound_ = 0;
};

} // namespace kvetlor
