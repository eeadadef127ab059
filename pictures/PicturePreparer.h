#pragma once

#include "pictures/ImagePool.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"
#include "pictures/WorkerThreads.h"

#include <QObject>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvetlor {

// One photograph as a press shows it: the picture read and decoded, or the message for a file
// that could not be loaded. A decoding fault stays in the picture, to be told at its first paint.
struct PreparedPicture {
    JpegPicture picture;
    std::optional<std::string> loadError;
    // Read and decoded in the background before it was asked for.
    bool ahead = false;
};

// Reads and decodes the next question's photographs on worker threads while the current one is
// answered, so that the press only swaps them in. Every call comes from the thread that owns it;
// workers only read and decode, each into a picture no other thread sees until it is done.
class PicturePreparer : public QObject {
    Q_OBJECT

public:
    explicit PicturePreparer(QObject* parent = nullptr);
    // Waits for the workers still running: at most one read and decode each.
    ~PicturePreparer() override;
    PicturePreparer(const PicturePreparer&) = delete;
    PicturePreparer& operator=(const PicturePreparer&) = delete;

    // Decoded images take their memory from pool; none: fresh memory.
    void setImagePool(std::shared_ptr<ImagePool> pool) { pool_ = std::move(pool); }

    // Starts reading and decoding these files in the background, in place of any earlier
    // preparation. Nothing is reported here; what went wrong is told by take(). held is what the
    // pictures on screen cost: with them the files are held to QuestionBudget, checked from each
    // header before decoding, and a file that would exceed it is left to take(), by when the
    // pictures on screen are going.
    void prepare(const std::vector<std::filesystem::path>& paths, const DecodeCost& held = {});
    // The pictures of paths, in their order. A prepared one is handed over as it is when its file
    // is unchanged (same size, modification time and inode) and loaded without error, once its
    // worker is done; the rest are read now, all at the same time, and decoded before this
    // returns, so a first paint waits for the slowest, not the sum. Together the pictures are held
    // to QuestionBudget: one that would exceed it is refused ("JPEG error #41"). Ends the
    // preparation.
    std::vector<PreparedPicture> take(const std::vector<std::filesystem::path>& paths);
    // Forgets the preparation; workers still running finish unseen.
    void cancel();
    // Lets pictures go on a worker thread: freeing full-size images takes milliseconds that a
    // press has not got. Pictures still shared elsewhere stay with their other holders.
    void release(std::vector<JpegPicture> pictures);

    // Whether every file of the last prepare() has been read and decoded.
    bool ready() const;
    // File bytes and decoded pixels of the prepared pictures held now.
    std::size_t heldBytes() const;

signals:
    // Every file of the last prepare() is read and decoded.
    void preparedAll();

private:
    struct Job;
    struct Allowance;
    // Called by each worker, queued, once its job is done: tells when the preparation is
    // complete. Queued by name, so that the call is made by Qt alone.
    Q_INVOKABLE void collect();
    std::shared_ptr<Job> start(const std::filesystem::path& path, bool announce,
                               std::shared_ptr<Allowance> allowance);

    // The current preparation, one job per file.
    std::vector<std::shared_ptr<Job>> jobs_;
    bool announced_ = false;
    std::shared_ptr<ImagePool> pool_;
    std::unique_ptr<WorkerThreads> workers_;
};

} // namespace kvetlor
