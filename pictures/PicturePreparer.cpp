#include "pictures/PicturePreparer.h"

#include "pictures/Mailbox.h"
#include "pictures/PictureBox.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"
#include "quiz/Catalogue.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>

namespace kvetlor {

namespace {

PreparedPicture NotResponding(const std::filesystem::path& path) {
    PreparedPicture failed;
    failed.loadError = NotRespondingMessage(path);
    return failed;
}

} // namespace

PixelSize PictureRequest::shownSize(const JpegPicture& picture) const {
    if (box.empty())
        return {};
    return FittedDeviceSize(picture.width(), picture.height(), box.width, box.height, ratio);
}

std::vector<PictureRequest>
PicturePreparer::FullSize(const std::vector<std::filesystem::path>& paths) {
    std::vector<PictureRequest> requests;
    for (const auto& path : paths)
        requests.push_back({path, {}, 1.0});
    return requests;
}

// How finished work reaches the preparer: a worker let go of may finish after it is gone. The
// pictures of decodeAhead() come back through it, parked under its lock.
struct PicturePreparer::Link : Mailbox<JpegPicture> {
    using Mailbox::Mailbox;
};

// What the pictures of one question (with those on screen, while preparing) may cost together.
// Workers admit their file from its header before decoding it.
struct PicturePreparer::Allowance {
    std::mutex lock;
    DecodeCost held;
    // By slot: a file read again in place of its prepared version no longer counts that.
    std::vector<DecodeCost> pictures;

    // Throws PictureError when cost would take the pictures over QuestionBudget.
    void admit(std::size_t slot, const DecodeCost& cost) {
        const std::scoped_lock hold(lock);
        DecodeCost others = held;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (i != slot)
                others = Combine(others, pictures[i]);
        AdmitToQuestion(others, cost);
        place(slot, cost);
    }
    // A picture already decoded counts whatever it costs.
    void keep(std::size_t slot, const DecodeCost& cost) {
        const std::scoped_lock hold(lock);
        place(slot, cost);
    }

private:
    void place(std::size_t slot, const DecodeCost& cost) {
        if (pictures.size() <= slot)
            pictures.resize(slot + 1);
        pictures[slot] = cost;
    }
};

// Everything the jobs hold for photographs, file bytes read and decodes running, whether their
// pictures are still wanted or not, with what the pictures on screen hold: together held to the
// question budget. A job no longer wanted counts until its worker is done with it; its decode is
// stopped at the next row, so that is soon. A file asked for at a press waits for that rather than
// be refused, but no longer than a read may wait: a read stuck on the file system holds its
// bytes for as long as it is stuck.
struct PicturePreparer::Ledger {
    struct Share {
        std::uint64_t bytes = 0;
        bool wanted = true;
    };

    std::mutex lock;
    std::condition_variable freed;
    std::uint64_t budget = QuestionBudget.bytes;
    std::chrono::milliseconds patience = ReadTimeout;
    // The pictures on screen, while the next question is prepared: they stay until a press.
    std::uint64_t screen = 0;
    std::uint64_t total = 0;
    std::uint64_t unwanted = 0;
    std::uint64_t peak = 0;

    // Adds bytes to share, or throws PictureError ("JPEG error #41") when that would go over
    // budget.
    void reserve(Share& share, std::uint64_t bytes, bool ahead) {
        std::unique_lock hold(lock);
        const auto fits = [&] { return total + bytes + (ahead ? screen : 0) <= budget; };
        if (!ahead && !fits())
            freed.wait_for(hold, patience, [&] { return fits() || unwanted == 0; });
        if (!fits())
            throw PictureError(QuestionBudgetMessage());
        share.bytes += bytes;
        total += bytes;
        if (!share.wanted)
            unwanted += bytes;
        peak = std::max(peak, total);
    }
    // What share holds is now bytes, no more than before.
    void shrink(Share& share, std::uint64_t bytes) {
        const std::scoped_lock hold(lock);
        bytes = std::min(bytes, share.bytes);
        total -= share.bytes - bytes;
        if (!share.wanted)
            unwanted -= share.bytes - bytes;
        share.bytes = bytes;
        freed.notify_all();
    }
    void unwant(Share& share) {
        const std::scoped_lock hold(lock);
        if (!share.wanted)
            return;
        share.wanted = false;
        unwanted += share.bytes;
    }
    void setScreen(std::uint64_t bytes) {
        const std::scoped_lock hold(lock);
        screen = bytes;
    }

    // image as a box draws it at its decoded size, counted in share; null when it does not fit
    // (the box's paint then makes it, as for any other picture).
    QImage upright(Share& share, const DecodedImage& image) {
        const int w = image.displayWidth();
        const int h = image.displayHeight();
        if (w <= 0 || h <= 0)
            return {};
        const std::uint64_t before = share.bytes;
        try {
            reserve(share,
                    std::uint64_t{4} * static_cast<std::uint64_t>(w) *
                        static_cast<std::uint64_t>(h),
                    true);
        } catch (const PictureError&) {
            return {};
        }
        QImage made = DrawnImage(image, w, h);
        if (made.isNull())
            shrink(share, before);
        return made;
    }

    static std::string QuestionBudgetMessage() {
        try {
            DecodeCost none;
            AdmitToQuestion(none, DecodeCost{~std::uint64_t{0}});
        } catch (const PictureError& error) {
            return error.what();
        }
        return {};
    }
};

// One read and decode on a worker: the file's load (its bytes and header) is known first, and
// told, so that a failure need not wait for the decoding of the files before it.
struct PicturePreparer::Job {
    PictureRequest request;
    const std::filesystem::path& path = request.path;
    ReadWatch watch;
    // Written by the worker before loaded is set, not touched after that: the file read (or,
    // checking a prepared job, the file there now), whether that is the prepared job's file
    // unchanged, what decoding it costs, and result.loadError. The picture is written before
    // finished is set.
    FileIdentity stamp;
    bool unchanged = false;
    DecodeCost cost;
    // Prepared ahead, but not decoded: with the pictures on screen it would exceed the budget.
    bool deferred = false;
    PreparedPicture result;
    std::atomic<bool> loaded{false};
    std::atomic<bool> finished{false};
    // Cleared once no picture of it is wanted: it is still read to its end, for its failure.
    std::atomic<bool> decodeWanted{true};
    // Set with it: a decode running stops at its next row.
    std::atomic<bool> stop{false};
    // What it holds, in ledger.
    std::shared_ptr<Ledger> ledger;
    Ledger::Share share;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (ledger)
            ledger->shrink(share, 0);
    }
    void unwant() {
        decodeWanted.store(false);
        stop.store(true, std::memory_order_relaxed);
        if (ledger)
            ledger->unwant(share);
    }

    // The owner's alone.
    WorkerThreads::TaskId task = 0;
    bool givenUp = false;

    bool hasLoaded() const { return loaded.load(std::memory_order_acquire); }
    bool loadedWell() const { return hasLoaded() && !result.loadError; }
    bool done() const { return finished.load(std::memory_order_acquire); }
    // Prepared without fault: can stand for its file while the file is unchanged.
    bool reusable() const { return done() && !givenUp && !result.loadError && !deferred; }
};

// One picture a take() hands over: the prepared job it comes from, the job that reads it now or
// checks that the prepared one's file is unchanged, and the picture once it is settled.
struct PicturePreparer::Handover {
    std::shared_ptr<Job> awaited;
    std::shared_ptr<Job> job;
    std::optional<PreparedPicture> picture;
    bool handedOver = false;

    bool settled() const { return handedOver || picture.has_value(); }
    // Nothing of it is left to tell before the failure of a file after it: handed over, or
    // loaded without error.
    bool clearsWay() const {
        if (handedOver)
            return true;
        if (picture)
            return !picture->loadError;
        return job && job->loadedWell();
    }
};

// One take(): a handover per path, and what its reads are held to.
struct PicturePreparer::Take {
    TakeId id = 0;
    std::vector<Handover> handovers;
    std::shared_ptr<Allowance> allowance;
    bool loadedTold = false;

    bool clear(std::size_t before) const {
        return std::all_of(handovers.begin(),
                           handovers.begin() + static_cast<std::ptrdiff_t>(before),
                           [](const Handover& handover) { return handover.clearsWay(); });
    }
};

// A question's files at once, and the last question's pictures let go beside them.
constexpr std::size_t WorkerCount = PicturesPerQuestion + 1;

PicturePreparer::PicturePreparer(QObject* parent)
    : QObject(parent)
    , ledger_(std::make_shared<Ledger>())
    , watchdog_(new QTimer(this))
    , link_(std::make_shared<Link>(this, "handBackDecoded"))
    , workers_(std::make_unique<WorkerThreads>(WorkerCount)) {
    setReadTimeout(ReadTimeout);
    connect(watchdog_, &QTimer::timeout, this, qOverload<>(&PicturePreparer::checkReads));
}

PicturePreparer::~PicturePreparer() {
    link_->cut();
    // A read waiting on the file system may never return: its thread is let go rather than
    // waited for. The others stop at their next call to it, or finish decoding.
    for (const auto& job : running_)
        if (job->watch.abandon())
            workers_->letGo(job->task);
    workers_.reset();
}

void PicturePreparer::setReadTimeout(std::chrono::milliseconds timeout) {
    readTimeout_ = timeout;
    {
        const std::scoped_lock hold(ledger_->lock);
        ledger_->patience = timeout;
    }
    // A tenth of it: a file is given up on within a tenth past the timeout.
    watchdog_->setInterval(
        std::clamp(timeout / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(500)));
}

std::shared_ptr<PicturePreparer::Job> PicturePreparer::start(const PictureRequest& request,
                                                             std::shared_ptr<Allowance> allowance,
                                                             std::size_t slot, bool ahead,
                                                             std::shared_ptr<Job> basis) {
    auto job = std::make_shared<Job>();
    job->request = request;
    job->ledger = ledger_;
    if (workers_->saturated()) {
        // As many reads given up on as threads may be spent on them, none returned: the share
        // does not answer, and a read now would only hold up another thread.
        job->result = NotResponding(request.path);
        job->loaded.store(true, std::memory_order_release);
        job->finished.store(true, std::memory_order_release);
        link_->tell("collect");
        return job;
    }
    job->task = workers_->run([work = job, basis = std::move(basis),
                               allowance = std::move(allowance), slot, ahead, pool = pool_,
                               folder = folder_, link = link_, pause = pause_] {
        try {
            if (basis) {
                // The prepared picture stands for its file while the file it was read from is
                // there unchanged, under the name asked for or the case variant read.
                work->stamp = CurrentIdentity(work->path, basis->watch.openedName(), work->watch);
                work->unchanged = basis->stamp.sameAs(work->stamp);
            }
            if (!work->unchanged) {
                if (pause)
                    pause(work->path, false);
                // Counted before they are read: the file's size is known once it is open.
                work->watch.onOpened([&work = *work, ahead](const FileIdentity& opened) {
                    try {
                        work.ledger->reserve(work.share,
                                             static_cast<std::uint64_t>(std::max<std::int64_t>(
                                                 opened.size, 0)),
                                             ahead);
                    } catch (const PictureError&) {
                        work.deferred = ahead;
                        throw;
                    }
                });
                work->result.picture = JpegPicture::Load(work->path, &work->watch, folder.get());
                work->stamp = work->watch.opened();
                work->cost =
                    work->result.picture.cost(work->request.shownSize(work->result.picture));
                try {
                    allowance->admit(slot, work->cost);
                    work->ledger->reserve(work->share, work->cost.peakBytes() - work->cost.fileBytes,
                                          ahead);
                } catch (const PictureError&) {
                    // Ahead of the press a file over budget is left to the press; there it is
                    // refused.
                    if (!ahead)
                        throw;
                    work->result.picture = JpegPicture{};
                    work->deferred = true;
                    work->ledger->shrink(work->share, 0);
                }
            }
        } catch (const std::exception& error) {
            work->result.picture = JpegPicture{};
            work->ledger->shrink(work->share, 0);
            if (!work->deferred)
                work->result.loadError = error.what();
        }
        work->loaded.store(true, std::memory_order_release);
        link->tell("collect");
        if (!work->unchanged && !work->result.loadError && !work->deferred &&
            work->decodeWanted.load()) {
            if (pause)
                pause(work->path, true);
            const JpegPicture& picture = work->result.picture;
            picture.decode(pool.get(), work->request.shownSize(picture), &work->stop);
            // The scratch buffers are gone; what the image holds stays.
            const auto image = picture.decodedImage();
            const std::uint64_t held =
                picture.byteCount() + (image ? image->pixels.capacity() : std::size_t{0});
            work->ledger->shrink(work->share, held);
            if (image && !work->stop.load(std::memory_order_relaxed))
                work->result.upright = work->ledger->upright(work->share, *image);
        }
        if (!work->decodeWanted.load()) {
            // Nothing of it is to be shown: its memory goes now.
            work->result.picture = JpegPicture{};
            work->result.upright = QImage();
            work->ledger->shrink(work->share, 0);
        }
        work->finished.store(true, std::memory_order_release);
        link->tell("collect");
    });
    running_.push_back(job);
    watchReads();
    return job;
}

void PicturePreparer::decodeAhead(JpegPicture picture, PixelSize shown) {
    // Behind the photographs the boxes wait for: a cold press must not queue behind it.
    workers_->run(
        [picture = std::move(picture), shown, link = link_, stop = aheadStop_]() mutable {
            if (stop->load())
                return;
            picture.decode(nullptr, shown, stop.get());
            if (stop->load())
                return;
            try {
                link->post(std::move(picture));
            } catch (const std::bad_alloc&) {
                // Without memory to hand it back the view decodes its own when it is shown.
            }
        },
        WorkerThreads::Priority::Background);
}

void PicturePreparer::handBackDecoded() {
    if (auto picture = link_->take())
        emit decoded(*picture);
}

void PicturePreparer::dropDecodesAhead() {
    aheadStop_->store(true);
    aheadStop_ = std::make_shared<std::atomic<bool>>(false);
}

void PicturePreparer::release(std::vector<JpegPicture> pictures, std::vector<QImage> images) {
    if (pictures.empty() && images.empty())
        return;
    workers_->run([outgoing = std::move(pictures), drawn = std::move(images)]() mutable {
        outgoing.clear();
        drawn.clear();
    });
}

bool PicturePreparer::stuckOn(const std::filesystem::path& path) const {
    return std::any_of(running_.begin(), running_.end(), [&](const auto& job) {
        return job->givenUp && !job->done() && job->path == path;
    });
}

void PicturePreparer::prepare(const std::vector<std::filesystem::path>& paths,
                              const DecodeCost& held) {
    prepare(FullSize(paths), held);
}

void PicturePreparer::prepare(const std::vector<PictureRequest>& requests, const DecodeCost& held) {
    cancel();
    ledger_->setScreen(held.peakBytes());
    auto allowance = std::make_shared<Allowance>();
    allowance->held = held;
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (!stuckOn(requests[i].path))
            jobs_.push_back(start(requests[i], allowance, i, true));
}

void PicturePreparer::cancel() {
    // A job still running keeps itself alive through its task and finishes unseen; it asks the
    // file system for nothing more, which on a slow one would hold up the reads wanted now.
    for (const auto& job : jobs_)
        if (job) {
            job->watch.abandon();
            job->unwant();
        }
    jobs_.clear();
}

PicturePreparer::TakeId PicturePreparer::take(const std::vector<std::filesystem::path>& paths) {
    return take(FullSize(paths));
}

PicturePreparer::TakeId PicturePreparer::take(const std::vector<PictureRequest>& paths) {
    ++takeCount_;
    if (take_) {
        // Its pictures are no longer wanted, but a file still loading may fail, and every
        // failure is told.
        for (Handover& handover : take_->handovers) {
            for (const auto& job : {handover.awaited, handover.job})
                if (job)
                    job->unwant();
            if (handover.settled() ? !handover.picture || !handover.picture->loadError
                                   : handover.clearsWay()) {
                handover.picture.reset();
                handover.job.reset();
                handover.awaited.reset();
                handover.handedOver = true;
            }
        }
        if (!take_->loadedTold)
            earlier_.push_back(std::move(take_));
    }
    // The pictures on screen are going.
    ledger_->setScreen(0);
    take_ = std::make_unique<Take>();
    take_->id = takeCount_;
    take_->handovers.assign(paths.size(), Handover{});
    takenAllTold_ = false;
    // What the prepared pictures cost is counted first; the files read now are admitted on top.
    take_->allowance = std::make_shared<Allowance>();
    std::vector<std::size_t> cold;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Handover& handover = take_->handovers[i];
        // Prepared for the same box: decoded at the size wanted now.
        const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& job) {
            return job && job->request == paths[i];
        });
        if (stuckOn(paths[i].path)) {
            handover.picture = NotResponding(paths[i].path);
        } else if (found != jobs_.end() && !(*found)->done()) {
            // Still at work: it started before any new read would, so it is waited for.
            handover.awaited = std::move(*found);
        } else if (found != jobs_.end() && (*found)->reusable()) {
            handover.awaited = std::move(*found);
            follow(handover, i);
        } else {
            // A file that failed is tried again, so that its message is the one of this moment.
            cold.push_back(i);
        }
    }
    cancel();
    for (const std::size_t slot : cold)
        take_->handovers[slot].job = start(paths[slot], take_->allowance, slot, false);
    // What was settled here is handed over from the event loop, as everything else.
    QMetaObject::invokeMethod(this, "collect", Qt::QueuedConnection);
    return take_->id;
}

void PicturePreparer::follow(Handover& handover, std::size_t slot) {
    const std::shared_ptr<Job>& prepared = handover.awaited;
    if (prepared->givenUp) {
        handover.picture = NotResponding(prepared->path);
        handover.awaited.reset();
    } else if (prepared->loadedWell() && !prepared->deferred) {
        take_->allowance->keep(slot, prepared->cost);
        // Its file is looked at again off this thread, while it may still be decoding: the
        // status of a file is a call to the file system like any other.
        handover.job = start(prepared->request, take_->allowance, slot, false, prepared);
    } else {
        const PictureRequest request = prepared->request;
        handover.awaited.reset();
        handover.job = start(request, take_->allowance, slot, false);
    }
}

void PicturePreparer::settle(Take& take, bool current) {
    for (std::size_t i = 0; i < take.handovers.size(); ++i) {
        Handover& handover = take.handovers[i];
        if (handover.settled())
            continue;
        if (!current) {
            // Only a failure is still wanted of it.
            const std::shared_ptr<Job>& from = handover.job ? handover.job : handover.awaited;
            if (!from || !from->hasLoaded())
                continue;
            if (from->result.loadError) {
                PreparedPicture failed;
                failed.loadError = from->result.loadError;
                handover.picture = std::move(failed);
            } else {
                handover.handedOver = true;
            }
            handover.job.reset();
            handover.awaited.reset();
            continue;
        }
        if (handover.awaited && !handover.job &&
            (handover.awaited->hasLoaded() || handover.awaited->done()))
            follow(handover, i);
        if (!handover.job || !handover.job->done())
            continue;
        if (!handover.job->unchanged) {
            handover.picture = std::move(handover.job->result);
        } else if (handover.awaited->done()) {
            // Taken, not copied: nothing but the box is to hold the picture once it is handed
            // over.
            handover.picture = std::move(handover.awaited->result);
            handover.picture->ahead = true;
        }
    }
}

void PicturePreparer::collect() {
    if (take_)
        settle(*take_, true);
    for (const auto& earlier : earlier_)
        settle(*earlier, false);
    std::erase_if(running_, [](const auto& job) { return job->done(); });
    watchReads();
    handOver();
}

void PicturePreparer::checkReads() {
    checkReads(clock_());
}

void PicturePreparer::checkReads(ReadWatch::Clock::time_point now) {
    // A tick much later than its interval means the process did not run meanwhile (stopped, or
    // the machine suspended): the file system may have answered long ago, unseen.
    const auto step = std::clamp<ReadWatch::Clock::duration>(
        now - lastTick_, ReadWatch::Clock::duration::zero(), 2 * watchdog_->intervalAsDuration());
    lastTick_ = now;
    for (const auto& job : running_) {
        if (job->givenUp || job->done() || job->watch.tally(now, step) < readTimeout_)
            continue;
        job->givenUp = true;
        job->watch.abandon();
        workers_->letGo(job->task);
    }
    const auto giveUp = [](Take& take) {
        for (Handover& handover : take.handovers) {
            if (handover.settled())
                continue;
            const std::shared_ptr<Job>& from = handover.job ? handover.job : handover.awaited;
            if (from && from->givenUp && !from->hasLoaded())
                handover.picture = NotResponding(from->path);
        }
    };
    if (take_)
        giveUp(*take_);
    for (const auto& earlier : earlier_)
        giveUp(*earlier);
    watchReads();
    handOver();
}

bool PicturePreparer::handOverEarlier() {
    const TakeId current = takeCount_;
    for (std::size_t k = 0; k < earlier_.size();) {
        Take& take = *earlier_[k];
        for (std::size_t i = 0; i < take.handovers.size(); ++i) {
            Handover& handover = take.handovers[i];
            if (handover.handedOver || !handover.picture || !take.clear(i))
                continue;
            const std::string message = handover.picture->loadError.value_or(std::string());
            handover.picture.reset();
            handover.handedOver = true;
            emit earlierFailed(take.id, i, message);
            // Its handling may have run the event loop (an error box) and, in it, a newer take().
            if (current != takeCount_)
                return false;
        }
        if (!std::all_of(take.handovers.begin(), take.handovers.end(),
                         [](const Handover& handover) { return handover.handedOver; })) {
            ++k;
            continue;
        }
        const TakeId id = take.id;
        earlier_.erase(earlier_.begin() + static_cast<std::ptrdiff_t>(k));
        emit filesLoaded(id);
        if (current != takeCount_)
            return false;
    }
    return true;
}

void PicturePreparer::handOver() {
    const TakeId current = takeCount_;
    if (!handOverEarlier() || !take_)
        return;
    std::vector<Handover>& handovers = take_->handovers;
    for (std::size_t i = 0; i < handovers.size(); ++i) {
        Handover& handover = handovers[i];
        if (handover.handedOver || !handover.picture)
            continue;
        // A failure waits for the files before it to be loaded, not decoded.
        if (handover.picture->loadError && !take_->clear(i))
            continue;
        const PreparedPicture picture = std::move(*handover.picture);
        handover.picture.reset();
        handover.handedOver = true;
        handover.job.reset();
        handover.awaited.reset();
        emit pictureTaken(i, picture);
        // Its handling may have run the event loop (an error box) and, in it, a newer take().
        if (current != takeCount_)
            return;
    }
    if (!take_->loadedTold && take_->clear(handovers.size())) {
        take_->loadedTold = true;
        emit filesLoaded(take_->id);
        if (current != takeCount_)
            return;
    }
    if (!takenAllTold_ &&
        std::all_of(handovers.begin(), handovers.end(),
                    [](const Handover& handover) { return handover.handedOver; })) {
        takenAllTold_ = true;
        emit takenAll();
    }
}

void PicturePreparer::watchReads() {
    const bool watching = std::any_of(running_.begin(), running_.end(), [](const auto& job) {
        return !job->givenUp && !job->done();
    });
    if (watching && !watchdog_->isActive()) {
        lastTick_ = clock_();
        watchdog_->start();
    }
    else if (!watching)
        watchdog_->stop();
}

bool PicturePreparer::ready() const {
    return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->done(); });
}

bool PicturePreparer::taking() const {
    return !takenAllTold_;
}

std::size_t PicturePreparer::heldBytes() const {
    std::size_t held = 0;
    for (const auto& job : jobs_) {
        if (!job->done())
            continue;
        const JpegPicture& picture = job->result.picture;
        held += picture.byteCount();
        if (const auto image = picture.decodedImage())
            held += image->stride() * static_cast<std::size_t>(image->height);
    }
    return held;
}

std::uint64_t PicturePreparer::ledgerBytes() const {
    const std::scoped_lock hold(ledger_->lock);
    return ledger_->total;
}

std::uint64_t PicturePreparer::ledgerPeak() const {
    const std::scoped_lock hold(ledger_->lock);
    return ledger_->peak;
}

void PicturePreparer::setBudgetBytes(std::uint64_t bytes) {
    const std::scoped_lock hold(ledger_->lock);
    ledger_->budget = bytes;
}

std::size_t PicturePreparer::stuckReads() const {
    return static_cast<std::size_t>(
        std::count_if(running_.begin(), running_.end(),
                      [](const auto& job) { return job->givenUp && !job->done(); }));
}

} // namespace kvetlor
