#include "pictures/PicturePreparer.h"

#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"
#include "quiz/Catalogue.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <sys/stat.h>

namespace kvetlor {

namespace {

// What tells a file apart from the one read earlier under the same name.
struct FileStamp {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool sameAs(const FileStamp& other) const {
        return known && other.known && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp StampOf(const std::filesystem::path& path, ReadWatch& watch) {
    struct stat st {};
    const ReadWatch::Call call(watch, path);
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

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

// How finished work reaches the preparer: a worker let go of may finish after it is gone.
struct PicturePreparer::Link {
    std::mutex lock;
    PicturePreparer* receiver = nullptr;

    void tellDone() {
        const std::scoped_lock hold(lock);
        if (receiver != nullptr)
            QMetaObject::invokeMethod(receiver, "collect", Qt::QueuedConnection);
    }
    void handBack(JpegPicture picture) {
        const std::scoped_lock hold(lock);
        if (receiver != nullptr)
            QMetaObject::invokeMethod(
                receiver,
                [to = receiver, picture = std::move(picture)] { emit to->decoded(picture); },
                Qt::QueuedConnection);
    }
    void cut() {
        const std::scoped_lock hold(lock);
        receiver = nullptr;
    }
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

// One read and decode on a worker.
struct PicturePreparer::Job {
    PictureRequest request;
    const std::filesystem::path& path = request.path;
    ReadWatch watch;
    // Written by the worker before finished is set, not touched after that. The stamp is taken
    // before the file is opened: a file replaced after that is seen as changed.
    FileStamp stamp;
    PreparedPicture result;
    // Prepared ahead, but not decoded: with the pictures on screen it would exceed the budget.
    bool deferred = false;
    std::atomic<bool> finished{false};

    // The owner's alone.
    WorkerThreads::TaskId task = 0;
    bool givenUp = false;

    bool done() const { return finished.load(std::memory_order_acquire); }
    // Prepared without fault: can stand for its file while the file is unchanged.
    bool reusable() const { return done() && !givenUp && !result.loadError && !deferred; }
};

// One picture a take() hands over: the job it comes from, or the prepared job still running
// that it waits for first, and the picture once it is settled.
struct PicturePreparer::Handover {
    std::shared_ptr<Job> awaited;
    std::shared_ptr<Job> job;
    std::optional<PreparedPicture> picture;
    bool handedOver = false;

    bool settled() const { return handedOver || picture.has_value(); }
};

// A question's files at once, and the last question's pictures let go beside them.
constexpr std::size_t WorkerCount = PicturesPerQuestion + 1;

PicturePreparer::PicturePreparer(QObject* parent)
    : QObject(parent)
    , watchdog_(new QTimer(this))
    , link_(std::make_shared<Link>())
    , workers_(std::make_unique<WorkerThreads>(WorkerCount)) {
    link_->receiver = this;
    setReadTimeout(ReadTimeout);
    connect(watchdog_, &QTimer::timeout, this, &PicturePreparer::checkReads);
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
    if (workers_->saturated()) {
        // As many reads given up on as threads may be spent on them, none returned: the share
        // does not answer, and a read now would only hold up another thread.
        job->result = NotResponding(request.path);
        job->finished.store(true, std::memory_order_release);
        link_->tellDone();
        return job;
    }
    job->task =
        workers_->run([work = job, basis = std::move(basis), allowance = std::move(allowance), slot,
                       ahead, pool = pool_, folder = folder_, link = link_] {
            try {
                work->stamp = StampOf(work->path, work->watch);
                if (basis && basis->stamp.sameAs(work->stamp)) {
                    // Taken, not copied: nothing but the box is to hold the picture once it is
                    // handed over.
                    work->result = std::move(basis->result);
                    work->result.ahead = true;
                } else {
                    work->result.picture =
                        JpegPicture::Load(work->path, &work->watch, folder.get());
                    try {
                        allowance->admit(slot, work->result.picture.cost(
                                                   work->request.shownSize(work->result.picture)));
                    } catch (const PictureError&) {
                        // Ahead of the press a file over budget is left to the press; there it is
                        // refused.
                        if (!ahead)
                            throw;
                        work->result.picture = JpegPicture{};
                        work->deferred = true;
                    }
                    if (!work->deferred)
                        work->result.picture.decode(pool.get(),
                                                    work->request.shownSize(work->result.picture));
                }
            } catch (const std::exception& error) {
                work->result.picture = JpegPicture{};
                work->result.loadError = error.what();
            }
            work->finished.store(true, std::memory_order_release);
            link->tellDone();
        });
    running_.push_back(job);
    watchReads();
    return job;
}

void PicturePreparer::decodeAhead(JpegPicture picture, PixelSize shown) {
    workers_->run([picture = std::move(picture), shown, link = link_]() mutable {
        picture.decode(nullptr, shown);
        try {
            link->handBack(std::move(picture));
        } catch (const std::bad_alloc&) {
            // Without memory to hand it back the view decodes its own when it is shown.
        }
    });
}

void PicturePreparer::release(std::vector<JpegPicture> pictures) {
    if (pictures.empty())
        return;
    workers_->run([outgoing = std::move(pictures)]() mutable { outgoing.clear(); });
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
        if (job)
            job->watch.abandon();
    jobs_.clear();
}

void PicturePreparer::take(const std::vector<std::filesystem::path>& paths) {
    take(FullSize(paths));
}

void PicturePreparer::take(const std::vector<PictureRequest>& paths) {
    ++takeCount_;
    // What the last take() had still to hand over is no longer wanted.
    for (const Handover& handover : handovers_)
        for (const auto& job : {handover.awaited, handover.job})
            if (job && !handover.settled())
                job->watch.abandon();
    handovers_.assign(paths.size(), Handover{});
    takenAllTold_ = false;
    // What the prepared pictures cost is counted first; the files read now are admitted on top.
    takeAllowance_ = std::make_shared<Allowance>();
    std::vector<std::size_t> cold;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Handover& handover = handovers_[i];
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
        handovers_[slot].job = start(paths[slot], takeAllowance_, slot, false);
    // What was settled here is handed over from the event loop, as everything else.
    QMetaObject::invokeMethod(this, "collect", Qt::QueuedConnection);
}

void PicturePreparer::follow(Handover& handover, std::size_t slot) {
    const std::shared_ptr<Job> prepared = std::move(handover.awaited);
    if (prepared->givenUp) {
        handover.picture = NotResponding(prepared->path);
        return;
    }
    if (prepared->reusable()) {
        const JpegPicture& picture = prepared->result.picture;
        takeAllowance_->keep(slot, picture.cost(prepared->request.shownSize(picture)));
        // Its file is looked at again off this thread: the status of a file is a call to the file
        // system like any other.
        handover.job = start(prepared->request, takeAllowance_, slot, false, prepared);
    } else {
        handover.job = start(prepared->request, takeAllowance_, slot, false);
    }
}

void PicturePreparer::collect() {
    for (std::size_t i = 0; i < handovers_.size(); ++i) {
        Handover& handover = handovers_[i];
        if (handover.settled())
            continue;
        if (handover.awaited && handover.awaited->done())
            follow(handover, i);
        else if (handover.job && handover.job->done())
            handover.picture = std::move(handover.job->result);
    }
    std::erase_if(running_, [](const auto& job) { return job->done(); });
    watchReads();
    handOver();
}

void PicturePreparer::checkReads() {
    const auto now = ReadWatch::Clock::now();
    for (const auto& job : running_) {
        if (job->givenUp || job->done() || job->watch.waited(now) < readTimeout_)
            continue;
        job->givenUp = true;
        job->watch.abandon();
        workers_->letGo(job->task);
    }
    for (Handover& handover : handovers_) {
        if (handover.settled())
            continue;
        const std::shared_ptr<Job>& from = handover.awaited ? handover.awaited : handover.job;
        if (from && from->givenUp && !from->done())
            handover.picture = NotResponding(from->path);
    }
    watchReads();
    handOver();
}

void PicturePreparer::handOver() {
    const std::uint64_t take = takeCount_;
    for (std::size_t i = 0; i < handovers_.size(); ++i) {
        Handover& handover = handovers_[i];
        if (handover.handedOver || !handover.picture)
            continue;
        const bool failed = handover.picture->loadError.has_value();
        if (failed &&
            !std::all_of(handovers_.begin(), handovers_.begin() + static_cast<std::ptrdiff_t>(i),
                         [](const Handover& before) { return before.settled(); }))
            continue;
        const PreparedPicture picture = std::move(*handover.picture);
        handover.picture.reset();
        handover.handedOver = true;
        handover.job.reset();
        emit pictureTaken(i, picture);
        // Its handling may have run the event loop (an error box) and, in it, a newer take().
        if (take != takeCount_)
            return;
    }
    if (!takenAllTold_ &&
        std::all_of(handovers_.begin(), handovers_.end(),
                    [](const Handover& handover) { return handover.handedOver; })) {
        takenAllTold_ = true;
        emit takenAll();
    }
}

void PicturePreparer::watchReads() {
    const bool watching = std::any_of(running_.begin(), running_.end(), [](const auto& job) {
        return !job->givenUp && !job->done();
    });
    if (watching && !watchdog_->isActive())
        watchdog_->start();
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

std::size_t PicturePreparer::stuckReads() const {
    return static_cast<std::size_t>(
        std::count_if(running_.begin(), running_.end(),
                      [](const auto& job) { return job->givenUp && !job->done(); }));
}

} // namespace kvetlor
