#include "pictures/PicturePreparer.h"

#include "pictures/PictureError.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>

namespace kvetlor {

namespace {

// A worker's word that its job is done; it carries nothing, the job says what it made.
void TellDone(QObject* receiver) {
    QMetaObject::invokeMethod(receiver, "collect", Qt::QueuedConnection);
}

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

FileStamp StampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

} // namespace

// What the pictures of one question (with those on screen, while preparing) may cost together.
// Workers admit their file from its header before decoding it.
struct PicturePreparer::Allowance {
    std::mutex lock;
    DecodeCost used;

    // Throws PictureError when cost would take the pictures over QuestionBudget.
    void admit(const DecodeCost& cost) {
        const std::scoped_lock hold(lock);
        AdmitToQuestion(used, cost);
    }
};

struct PicturePreparer::Job {
    std::filesystem::path path;
    // Taken before the file is opened: a file replaced after that is seen as changed.
    FileStamp stamp;
    PreparedPicture result;
    // Prepared ahead, but not decoded: with the pictures on screen it would exceed the budget.
    bool deferred = false;
    // Set by the worker once stamp and result are complete; they are not touched after that.
    std::atomic<bool> done{false};

    void finish() {
        done.store(true, std::memory_order_release);
        done.notify_all();
    }
    void wait() const { done.wait(false, std::memory_order_acquire); }
};

// A question's three files at once, and the last question's pictures let go beside them.
constexpr std::size_t WorkerCount = 4;

PicturePreparer::PicturePreparer(QObject* parent)
    : QObject(parent)
    , workers_(std::make_unique<WorkerThreads>(WorkerCount)) {
    // File bytes and libjpeg's buffers are allocated on the workers and freed on other threads.
    // glibc raises its mapping threshold to the largest block freed, after which such blocks come
    // from the workers' arenas and fragment them: a lesson's memory would creep up by megabytes.
    // A fixed threshold keeps large blocks mapped, so each goes back to the system when freed.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

PicturePreparer::~PicturePreparer() {
    // Joined here, while this object can still receive the workers' queued calls.
    workers_.reset();
}

std::shared_ptr<PicturePreparer::Job> PicturePreparer::start(const std::filesystem::path& path,
                                                             bool announce,
                                                             std::shared_ptr<Allowance> allowance) {
    auto job = std::make_shared<Job>();
    job->path = path;
    QObject* receiver = announce ? this : nullptr;
    workers_->run([work = job, receiver, allowance = std::move(allowance), pool = pool_] {
        work->stamp = StampOf(work->path);
        try {
            work->result.picture = JpegPicture::Load(work->path);
            try {
                allowance->admit(work->result.picture.cost());
            } catch (const PictureError&) {
                // Ahead of the press a file over budget is left to the press; there it is refused.
                if (receiver == nullptr)
                    throw;
                work->result.picture = JpegPicture{};
                work->deferred = true;
            }
            if (!work->deferred)
                work->result.picture.decode(pool.get());
        } catch (const std::exception& error) {
            work->result.picture = JpegPicture{};
            work->result.loadError = error.what();
        }
        work->finish();
        if (receiver != nullptr)
            TellDone(receiver);
    });
    return job;
}

void PicturePreparer::release(std::vector<JpegPicture> pictures) {
    if (pictures.empty())
        return;
    workers_->run([outgoing = std::move(pictures)]() mutable { outgoing.clear(); });
}

void PicturePreparer::prepare(const std::vector<std::filesystem::path>& paths,
                              const DecodeCost& held) {
    cancel();
    auto allowance = std::make_shared<Allowance>();
    allowance->used = held;
    for (const auto& path : paths)
        jobs_.push_back(start(path, true, allowance));
}

void PicturePreparer::cancel() {
    // A job still running keeps itself alive through its task and finishes unseen.
    jobs_.clear();
    announced_ = false;
}

std::vector<PreparedPicture>
PicturePreparer::take(const std::vector<std::filesystem::path>& paths) {
    std::vector<PreparedPicture> pictures(paths.size());
    // What the pictures handed over cost; the files read now are admitted on top of it.
    auto allowance = std::make_shared<Allowance>();
    std::vector<std::size_t> coldSlots;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& job) {
            return job && job->path == paths[i];
        });
        bool ahead = false;
        if (found != jobs_.end()) {
            // Still at work: it started before any new read would, so it is waited for.
            ahead = (*found)->done.load(std::memory_order_acquire);
            if (!ahead)
                (*found)->wait();
        }
        // A file that failed is tried again, so that its message is the one of this moment.
        if (found != jobs_.end() && !(*found)->result.loadError && !(*found)->deferred &&
            (*found)->stamp.sameAs(StampOf(paths[i]))) {
            pictures[i] = std::move((*found)->result);
            pictures[i].ahead = ahead;
            allowance->used = Combine(allowance->used, pictures[i].picture.cost());
            found->reset();
            continue;
        }
        coldSlots.push_back(i);
    }
    std::erase(jobs_, nullptr);
    cancel();
    std::vector<std::shared_ptr<Job>> cold;
    for (const std::size_t slot : coldSlots)
        cold.push_back(start(paths[slot], false, allowance));
    for (std::size_t k = 0; k < cold.size(); ++k) {
        cold[k]->wait();
        pictures[coldSlots[k]] = std::move(cold[k]->result);
    }
    return pictures;
}

bool PicturePreparer::ready() const {
    return std::all_of(jobs_.begin(), jobs_.end(),
                       [](const auto& job) { return job->done.load(std::memory_order_acquire); });
}

std::size_t PicturePreparer::heldBytes() const {
    std::size_t held = 0;
    for (const auto& job : jobs_) {
        if (!job->done.load(std::memory_order_acquire))
            continue;
        const JpegPicture& picture = job->result.picture;
        held += picture.byteCount();
        if (const auto image = picture.decodedImage())
            held += image->stride() * static_cast<std::size_t>(image->height);
    }
    return held;
}

void PicturePreparer::collect() {
    if (!announced_ && !jobs_.empty() && ready()) {
        announced_ = true;
        emit preparedAll();
    }
}

} // namespace kvetlor
