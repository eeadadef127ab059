#include "ui/QuestionPictures.h"

#include "pictures/JpegCodec.h"
#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"
#include "ui/ErrorDisplay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

namespace kvetlor {

namespace {

constexpr std::chrono::milliseconds ReleaseDelay{100};

// Posted at the priority of a widget's paint request, so that it comes after the paint asked
// for before it.
class AfterPaintEvent : public QEvent {
public:
    static constexpr QEvent::Type Id = QEvent::User;
    explicit AfterPaintEvent(std::uint64_t posted)
        : QEvent(Id)
        , round(posted) {}
    const std::uint64_t round;
};

// The sets a question has photographs in, in the order of PictureSets.
std::vector<PictureSet> SetsOf(const QuestionFiles& files) {
    std::vector<PictureSet> sets;
    for (PictureSet set : PictureSets)
        if (files[set.order()])
            sets.push_back(set);
    return sets;
}

} // namespace

// Each photograph is decoded for the box that shows it, at the box's size on its screen.
std::vector<PictureRequest> QuestionPictures::requests(const QuestionFiles& files) const {
    std::vector<PictureRequest> wanted;
    for (PictureSet set : SetsOf(files)) {
        const PictureBox& shown = box(set);
        wanted.push_back(
            {*files[set.order()], {shown.width(), shown.height()}, shown.devicePixelRatioF()});
    }
    return wanted;
}

QuestionPictures::QuestionPictures(const Boxes& boxes, QWidget& area, ErrorDisplay& errors,
                                   QObject* parent)
    : QObject(parent)
    , boxes_(boxes)
    , area_(area)
    , errors_(errors)
    , preparer_(new PicturePreparer(this))
    , hold_(new QTimer(this)) {
    for (PictureSet set : PictureSets) {
        PictureBox* box = boxes_[set.order()];
        box->setImagePool(pool_);
        connect(box, &PictureBox::decodeFailed, this,
                [this, set](const QString& message) { decodeFailed(set, message); });
    }
    preparer_->setImagePool(pool_);
    connect(preparer_, &PicturePreparer::pictureTaken, this, &QuestionPictures::takePicture);
    connect(preparer_, &PicturePreparer::takenAll, this, &QuestionPictures::picturesTaken);
    connect(preparer_, &PicturePreparer::earlierFailed, this,
            [this](PicturePreparer::TakeId take, std::size_t, const std::string& message) {
                if (Reports* reports = reportsOf(take))
                    reports->loadErrors << QString::fromStdString(message);
                tellReports();
            });
    connect(preparer_, &PicturePreparer::filesLoaded, this, [this](PicturePreparer::TakeId take) {
        if (Reports* reports = reportsOf(take))
            reports->filesLoaded = true;
        tellReports();
        // Not when a box told meanwhile let a newer show() begin.
        if (take == currentTake_ && loading_) {
            loading_ = false;
            emit allLoaded();
        }
    });
    connect(preparer_, &PicturePreparer::decoded, this, &QuestionPictures::enlargedDecoded);
    hold_->setSingleShot(true);
    hold_->setInterval(16);
    connect(hold_, &QTimer::timeout, this, &QuestionPictures::releaseArea);
}

QuestionPictures::~QuestionPictures() = default;

void QuestionPictures::show(const QuestionFiles& files) {
    runAfterPaint();
    showing_ = true;
    holdArea();
    // The last question's enlarged views are not going to be opened; their decodes would hold up
    // this question's.
    preparer_->dropDecodesAhead();
    // A hidden box is never drawn or clicked, so it keeps no earlier plant's photograph. Only the
    // boxes this question leaves out are hidden: showing or hiding a box under the pointer costs
    // a round trip to the X server. The last question's pictures are freed off this thread,
    // unless something else still shows them. Their decoding faults are the last question's,
    // told after its failures to load: one found at a paint just before is told as its box lets
    // go of it, one never painted now.
    const std::vector<PictureSet> sets = SetsOf(files);
    Reports* last = reports_.empty() ? nullptr : &reports_.back();
    std::vector<JpegPicture> outgoing;
    std::vector<QImage> drawn;
    for (PictureBox* box : boxes_) {
        if (std::none_of(sets.begin(), sets.end(),
                         [&](PictureSet set) { return &this->box(set) == box; }))
            box->hide();
        if (last != nullptr)
            for (std::size_t i = 0; i < taken_.size(); ++i)
                if (taken_[i] && &this->box(*taken_[i]) == box && !last->faults[i])
                    if (auto fault = box->picture().takeDecodeError())
                        last->faults[i] = QString::fromStdString(*fault);
        outgoing.push_back(box->picture());
        outgoing.push_back(box->enlarged());
        drawn.push_back(box->takeUpright());
        box->clear();
    }
    if (last != nullptr) {
        last->current = false;
        last->settled.fill(true);
        last->faultAwaited.fill(false);
    }
    // Unmapping a large file's bytes holds the process's memory map for milliseconds, which
    // would stall this thread's own allocations while it paints the new photographs: they go
    // once the press is over.
    QTimer::singleShot(ReleaseDelay, preparer_,
                       [preparer = preparer_, pictures = std::move(outgoing),
                        images = std::move(drawn)]() mutable {
                           preparer->release(std::move(pictures), std::move(images));
                       });
    // Prepared while the last question was answered, or read and decoded now, all at once; each
    // comes to its box from the preparer, a file that does not answer with its error.
    taken_ = {};
    arrivals_.fill(Arrival::None);
    failures_.fill(QString());
    Reports reports;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        taken_[i] = sets[i];
        arrivals_[sets[i].order()] = Arrival::Pending;
        box(sets[i]).show();
    }
    for (std::size_t i = sets.size(); i < reports.settled.size(); ++i)
        reports.settled[i] = true;
    reports.take = preparer_->take(requests(files));
    currentTake_ = reports.take;
    loading_ = true;
    reports_.push_back(std::move(reports));
    showing_ = false;
    // The last question's faults may be due now; never from inside the press.
    QMetaObject::invokeMethod(this, &QuestionPictures::tellReports, Qt::QueuedConnection);
}

void QuestionPictures::prepareAhead(const QuestionFiles& files) {
    // The next question's photographs are decoded while this one's are held: both share a budget.
    DecodeCost shown;
    for (const PictureBox* box : boxes_) {
        const JpegPicture& picture = box->picture();
        shown = Combine(
            shown, picture.cost(FittedDeviceSize(picture.width(), picture.height(), box->width(),
                                                 box->height(), box->devicePixelRatioF())));
    }
    preparer_->prepare(requests(files), shown);
}

bool QuestionPictures::pending() const {
    return preparer_->taking();
}

void QuestionPictures::takePicture(std::size_t index, const PreparedPicture& prepared) {
    const PictureSet set = taken_.at(index).value();
    PictureBox& target = box(set);
    Reports& reports = reports_.back();
    reports.settled.at(index) = true;
    if (prepared.loadError) {
        // Never leave an earlier plant's photograph in the box; the other sets still load.
        target.clear();
        arrivals_[set.order()] = Arrival::Failed;
        failures_[set.order()] = QString::fromUtf8(prepared.loadError->c_str());
        reports.loadErrors << failures_[set.order()];
        emit pictureFailed(set);
    } else {
        // Decoded on a worker: a fault is known now, and told once the box has shown it.
        reports.faultAwaited.at(index) = prepared.picture.state() == JpegPicture::State::Failed;
        target.setPicture(prepared.picture, prepared.upright);
        arrivals_[set.order()] = Arrival::InBox;
        emit pictureArrived(set, prepared.ahead);
    }
    tellReports();
}

void QuestionPictures::decodeFailed(PictureSet set, const QString& message) {
    // A box tells its fault while it shows the picture: the question on screen is its own.
    failures_[set.order()] = message;
    if (!reports_.empty()) {
        Reports& reports = reports_.back();
        const auto index = std::find(taken_.begin(), taken_.end(), set) - taken_.begin();
        if (index < static_cast<std::ptrdiff_t>(taken_.size())) {
            const auto i = static_cast<std::size_t>(index);
            reports.faults[i] = message;
            reports.faultAwaited[i] = false;
            reports.settled[i] = true;
        } else {
            reports.loadErrors << message;
        }
    }
    tellReports();
}

QuestionPictures::Reports* QuestionPictures::reportsOf(std::uint64_t take) {
    const auto found =
        std::find_if(reports_.begin(), reports_.end(),
                     [take](const Reports& reports) { return reports.take == take; });
    return found == reports_.end() ? nullptr : &*found;
}

std::optional<QString> QuestionPictures::nextReport() {
    while (!reports_.empty()) {
        Reports& reports = reports_.front();
        if (!reports.loadErrors.isEmpty())
            return reports.loadErrors.takeFirst();
        if (!reports.filesLoaded)
            return std::nullopt;
        for (std::size_t i = 0; i < reports.faults.size(); ++i) {
            if (reports.faults[i])
                return std::exchange(reports.faults[i], std::nullopt);
            if (!reports.settled[i] || reports.faultAwaited[i])
                return std::nullopt;
        }
        if (reports.current)
            return std::nullopt;
        reports_.pop_front();
    }
    return std::nullopt;
}

// The enlarged view fills the screen: each photograph is decoded for it on a worker as soon as
// the question's photographs are in, so that a click shows it at once.
void QuestionPictures::prepareEnlarged(const PictureBox& box) {
    const JpegPicture& picture = box.picture();
    const QScreen* screen = area_.screen();
    if (picture.empty() || screen == nullptr)
        return;
    const QSize view = screen->availableGeometry().size();
    const PixelSize shown = FittedDeviceSize(picture.width(), picture.height(), view.width(),
                                             view.height(), screen->devicePixelRatio());
    // A photograph no larger than its box is shown at its own size in both.
    if (picture.decodeSizeFor(shown) ==
        picture.decodeSizeFor(FittedDeviceSize(picture.width(), picture.height(), box.width(),
                                               box.height(), box.devicePixelRatioF())))
        return;
    preparer_->decodeAhead(picture.resizedFor(), shown);
}

void QuestionPictures::enlargedDecoded(const JpegPicture& picture) {
    // A box that shows another photograph by now drops it.
    for (PictureBox* box : boxes_)
        box->setEnlarged(picture);
}

void QuestionPictures::picturesTaken() {
    releaseArea();
    emit allArrived();
    // After what the window starts on allArrived (the next question's files): the press comes
    // before a click more often than not.
    for (const std::optional<PictureSet>& set : taken_)
        if (set)
            afterPaint([this, set = *set] { prepareEnlarged(box(set)); });
}

void QuestionPictures::afterPaint(std::function<void()> work) {
    afterPaint_.push_back(std::move(work));
    if (afterPaint_.size() == 1)
        QCoreApplication::postEvent(this, new AfterPaintEvent(afterPaintRound_),
                                    Qt::LowEventPriority);
}

void QuestionPictures::customEvent(QEvent* event) {
    if (event->type() == AfterPaintEvent::Id &&
        static_cast<AfterPaintEvent*>(event)->round == afterPaintRound_)
        runAfterPaint();
}

void QuestionPictures::runAfterPaint() {
    ++afterPaintRound_;
    // Work may ask for more work: that waits for the next paint.
    const std::vector<std::function<void()>> work = std::exchange(afterPaint_, {});
    for (const std::function<void()>& step : work)
        step();
}

void QuestionPictures::holdArea() {
    if (!area_.isVisible())
        return;
    area_.setUpdatesEnabled(false);
    hold_->start();
}

void QuestionPictures::releaseArea() {
    hold_->stop();
    if (!area_.updatesEnabled())
        area_.setUpdatesEnabled(true);
}

void QuestionPictures::tellReports() {
    // A box is open: the rest follow it when it is dismissed, in their order.
    if (reporting_ || showing_)
        return;
    reporting_ = true;
    while (const std::optional<QString> message = nextReport()) {
        // What the box is about must be on screen under it, not the last question's photographs.
        releaseArea();
        errors_.report(*message);
    }
    reporting_ = false;
}

} // namespace kvetlor
