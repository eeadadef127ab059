#pragma once

#include "pictures/ImagePool.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureFile.h"
#include "pictures/WorkerThreads.h"

#include <QImage>
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace kvetlor {

// A file to read and the box it is to be shown in, in logical pixels at a device pixel ratio:
// it is decoded for its fitted rectangle there, in device pixels. No box: at full size.
struct PictureRequest {
    std::filesystem::path path;
    PixelSize box;
    double ratio = 1.0;

    PixelSize shownSize(const JpegPicture& picture) const;
    friend bool operator==(const PictureRequest&, const PictureRequest&) = default;
};

// One photograph as a press shows it: the picture read and decoded, or the message for a file
// that could not be loaded. A decoding fault stays in the picture, to be told at its first paint.
struct PreparedPicture {
    JpegPicture picture;
    // The decoded image turned upright in the window's pixel format (PictureBox::setPicture),
    // made on the worker so that the press only copies it; null when there was no room for it.
    QImage upright;
    std::optional<std::string> loadError;
    // Read and decoded in the background before it was asked for.
    bool ahead = false;
};

// Reads and decodes photographs on worker threads: the next question's while the current one is
// answered, so that the press only swaps them in, and whatever a press asks for that was not
// prepared. The thread that owns it never waits for a file: every picture comes back by a queued
// call. A call to the file system that has not returned within the read timeout is given up on
// (a stalled network share or FUSE mount), and its thread is let go. Workers only read and
// decode, each into a picture no other thread sees until it is done.
class PicturePreparer : public QObject {
    Q_OBJECT

public:
    // How long one call to the file system (an open, a status, a read of a piece) may wait.
    // Pieces are small enough that a slow file system answers each well within it.
    static constexpr std::chrono::milliseconds ReadTimeout{5000};

    explicit PicturePreparer(QObject* parent = nullptr);
    // Lets go of reads waiting on the file system; waits for the rest of the running work, at
    // most one decode each.
    ~PicturePreparer() override;
    PicturePreparer(const PicturePreparer&) = delete;
    PicturePreparer& operator=(const PicturePreparer&) = delete;

    // Decoded images take their memory from pool; none: fresh memory.
    void setImagePool(std::shared_ptr<ImagePool> pool) { pool_ = std::move(pool); }
    void setReadTimeout(std::chrono::milliseconds timeout);

    // Starts reading and decoding these files in the background, in place of any earlier
    // preparation. Nothing is reported here; what went wrong is told when they are taken. held is
    // what the pictures on screen cost: with them the files are held to QuestionBudget, checked
    // from each header before decoding, and a file that would exceed it is left to take(), by
    // when the pictures on screen are going. A file whose earlier read is still stuck is not read
    // again.
    void prepare(const std::vector<PictureRequest>& requests, const DecodeCost& held = {});
    void prepare(const std::vector<std::filesystem::path>& paths, const DecodeCost& held = {});
    // Which take() a picture or failure belongs to: counts them, from 1.
    using TakeId = std::uint64_t;

    // Hands over the pictures of paths, each by pictureTaken() with its index in paths, never
    // within this call; then takenAll(). A prepared picture is handed over as it is when its file
    // is unchanged (same size, modification time and inode of the file read, a case variant
    // included) and loaded without error; the rest are read now, all at the same time, and
    // decoded before they are handed over. A picture comes as soon as it is ready. A failure to
    // load comes as soon as every file before it in paths has been loaded, without waiting for
    // their decoding, so that failures are told in the order of paths and before any decoding
    // fault of the pictures; filesLoaded() follows once every file is loaded or told as failed.
    // A file that does not answer within the read timeout, or whose earlier read is still stuck,
    // comes with NotRespondingMessage. Together the pictures are held to QuestionBudget: one that
    // would exceed it is refused ("JPEG error #41"). Ends the preparation. What an earlier take()
    // had still to hand over is no longer handed over, except its failures: each file it was
    // still loading is loaded to its end, not decoded, and a failure comes by earlierFailed().
    TakeId take(const std::vector<PictureRequest>& requests);
    TakeId take(const std::vector<std::filesystem::path>& paths);
    // Decodes picture for shown (JpegPicture::decode) on a worker and hands it back by
    // decoded(), never within this call. picture must be one no other thread decodes (a fresh
    // JpegPicture::resizedFor()): the worker is the only one to touch it until it comes back.
    // It waits while any photograph of take() or prepare() is still queued.
    void decodeAhead(JpegPicture picture, PixelSize shown);
    // The decodes of decodeAhead() so far are no longer wanted: those still queued never start,
    // a running one stops at its next row, and none is handed back.
    void dropDecodesAhead();
    // Forgets the preparation; workers still running finish unseen.
    void cancel();
    // Lets pictures (and images drawn from them) go on a worker thread: freeing full-size images
    // takes milliseconds that a press has not got. Pictures still shared elsewhere stay with
    // their other holders.
    void release(std::vector<JpegPicture> pictures, std::vector<QImage> images = {});

    // Whether pictures of the last take() are still to be handed over.
    bool taking() const;

signals:
    // The picture of paths[index] of the last take().
    void pictureTaken(std::size_t index, const kvetlor::PreparedPicture& picture);
    // Every picture of the last take() has been handed over.
    void takenAll();
    // A failure to load paths[index] of the earlier take, handed over after a newer take() began.
    void earlierFailed(kvetlor::PicturePreparer::TakeId take, std::size_t index,
                       const std::string& message);
    // Every file of that take has been loaded, or its failure handed over (by pictureTaken() or
    // earlierFailed()): no failure to load is still to come from it.
    void filesLoaded(kvetlor::PicturePreparer::TakeId take);
    // A picture of decodeAhead(), decoded.
    void decoded(const kvetlor::JpegPicture& picture);

private:
    // The tests' and benchmarks' view inside (pictures/tests/QtFixtures.h).
    friend struct PicturePreparerProbe;

    // Whether every file of the last prepare() has been read and decoded.
    bool ready() const;
    struct Job;
    struct Ledger;
    struct Allowance;
    struct Handover;
    struct Take;
    struct Link;

    // Called queued by each worker once its job is done, and by take() for what it settles at
    // once. Queued by name, so that the call is made by Qt alone.
    Q_INVOKABLE void collect();
    // Called queued for each picture of decodeAhead() that a worker hands back.
    Q_INVOKABLE void handBackDecoded();
    // Gives up on reads that have waited longer than the read timeout while the process ran.
    void checkReads();
    void checkReads(ReadWatch::Clock::time_point now);
    std::shared_ptr<Job> start(const PictureRequest& request, std::shared_ptr<Allowance> allowance,
                               std::size_t slot, bool ahead, std::shared_ptr<Job> basis = {});
    // Goes on with a handover whose prepared job has loaded its file.
    void follow(Handover& handover, std::size_t slot);
    bool stuckOn(const std::filesystem::path& path) const;
    static std::vector<PictureRequest> FullSize(const std::vector<std::filesystem::path>& paths);
    void settle(Take& take, bool current);
    void handOver();
    // Hands over what earlier takes still owe; false when a newer take() came meanwhile.
    bool handOverEarlier();
    void watchReads();
    // File bytes and decoded pixels of the prepared pictures held now.
    std::size_t heldBytes() const;
    // What the ledger counts now, the most it counted, and its budget (the tests' to lower).
    std::uint64_t ledgerBytes() const;
    std::uint64_t ledgerPeak() const;
    void setBudgetBytes(std::uint64_t bytes);
    // Reads given up on whose calls have not returned yet.
    std::size_t stuckReads() const;

    std::shared_ptr<ImagePool> pool_;
    // What every job holds, wanted or not, held to the budget.
    std::shared_ptr<Ledger> ledger_;
    // Read through by every job, which may outlive the preparer.
    std::shared_ptr<WorkingFolder> folder_ = std::make_shared<WorkingFolder>();
    std::chrono::milliseconds readTimeout_ = ReadTimeout;
    // The current preparation, one job per file.
    std::vector<std::shared_ptr<Job>> jobs_;
    // The last take(), and earlier ones with files still loading or failures still to tell.
    std::unique_ptr<Take> take_;
    std::vector<std::unique_ptr<Take>> earlier_;
    bool takenAllTold_ = true;
    // Counts take() calls: a handover made during a signal's handling stops if a newer take()
    // replaced the one it was handing over.
    TakeId takeCount_ = 0;
    // Run by each worker before it reads a file and before it decodes one (the tests' gates).
    std::function<void(const std::filesystem::path&, bool decoding)> pause_;
    // Every job whose worker has not finished, wanted or not, for the read timeout.
    std::vector<std::shared_ptr<Job>> running_;
    QTimer* watchdog_ = nullptr;
    // The watchdog's last tick, and its clock (the tests' to set).
    ReadWatch::Clock::time_point lastTick_;
    std::function<ReadWatch::Clock::time_point()> clock_ = [] { return ReadWatch::Clock::now(); };
    std::shared_ptr<Link> link_;
    // Set for the decodes of decodeAhead() that are no longer wanted.
    std::shared_ptr<std::atomic<bool>> aheadStop_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<WorkerThreads> workers_;
};

} // namespace kvetlor
