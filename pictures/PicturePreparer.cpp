#include "pictures/PicturePreparer.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <exception>
#include <sys/stat.h>
#include <thread>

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

struct PicturePreparer::Job {
    std::filesystem::path path;
    // Taken before the file is opened: a file replaced after that is seen as changed.
    FileStamp stamp;
    PreparedPicture result;
    // Pictures to let go of, instead of a file to read.
    std::vector<JpegPicture> outgoing;
    // Set by the worker once stamp and result are complete; they are not touched after that.
    std::atomic<bool> done{false};
    // Last, so that it is joined before the rest of the job goes.
    std::jthread worker;
};

PicturePreparer::PicturePreparer(QObject* parent)
    : QObject(parent) {}

PicturePreparer::~PicturePreparer() {
    // Joined here, while this object can still receive the workers' queued calls.
    jobs_.clear();
    retired_.clear();
}

std::shared_ptr<PicturePreparer::Job> PicturePreparer::start(const std::filesystem::path& path,
                                                             bool announce) {
    auto job = std::make_shared<Job>();
    job->path = path;
    Job* work = job.get();
    QObject* receiver = announce ? this : nullptr;
    job->worker = std::jthread([work, receiver] {
        work->stamp = StampOf(work->path);
        try {
            work->result.picture = JpegPicture::Load(work->path);
            work->result.picture.decode();
        } catch (const std::exception& error) {
            work->result.picture = JpegPicture{};
            work->result.loadError = error.what();
        }
        work->done.store(true, std::memory_order_release);
        if (receiver != nullptr)
            TellDone(receiver);
    });
    return job;
}

void PicturePreparer::release(std::vector<JpegPicture> pictures) {
    if (pictures.empty())
        return;
    auto job = std::make_shared<Job>();
    job->outgoing = std::move(pictures);
    Job* work = job.get();
    job->worker = std::jthread([work, receiver = this] {
        work->outgoing.clear();
        work->done.store(true, std::memory_order_release);
        TellDone(receiver);
    });
    retired_.push_back(std::move(job));
}

void PicturePreparer::retire(std::vector<std::shared_ptr<Job>>& jobs) {
    for (auto& job : jobs)
        if (!job->done.load(std::memory_order_acquire))
            retired_.push_back(std::move(job));
    jobs.clear();
}

void PicturePreparer::prepare(const std::vector<std::filesystem::path>& paths) {
    cancel();
    for (const auto& path : paths)
        jobs_.push_back(start(path, true));
}

void PicturePreparer::cancel() {
    retire(jobs_);
    announced_ = false;
}

std::vector<PreparedPicture> PicturePreparer::take(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::shared_ptr<Job>> cold;
    std::vector<PreparedPicture> pictures(paths.size());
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
                (*found)->worker.join();
        }
        // A file that failed is tried again, so that its message is the one of this moment.
        if (found != jobs_.end() && !(*found)->result.loadError &&
            (*found)->stamp.sameAs(StampOf(paths[i]))) {
            pictures[i] = std::move((*found)->result);
            pictures[i].ahead = ahead;
            found->reset();
            continue;
        }
        cold.push_back(start(paths[i], false));
        coldSlots.push_back(i);
    }
    std::erase(jobs_, nullptr);
    cancel();
    for (std::size_t k = 0; k < cold.size(); ++k) {
        cold[k]->worker.join();
        pictures[coldSlots[k]] = std::move(cold[k]->result);
    }
    return pictures;
}

bool PicturePreparer::ready() const {
    return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
        return job->done.load(std::memory_order_acquire);
    });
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
    std::erase_if(retired_,
                  [](const auto& job) { return job->done.load(std::memory_order_acquire); });
    if (!announced_ && !jobs_.empty() && ready()) {
        announced_ = true;
        emit preparedAll();
    }
}

} // namespace kvetlor
