#pragma once

// Fixtures of the pictures module's Qt side, for the tests and benchmarks that link
// kvetlor_pictures: what they look at inside a preparer, and a box loaded straight from a file.
#include "Fixtures.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace kvetlor {

// What the program has no use for but the tests check: the state behind a preparer's signals.
struct PicturePreparerProbe {
    // Every file of the last prepare() has been read and decoded.
    static bool ready(const PicturePreparer& preparer) { return preparer.ready(); }
    // Files the current preparation holds, read or not: none after a take().
    static std::size_t preparing(const PicturePreparer& preparer) { return preparer.jobs_.size(); }
    // File bytes and decoded pixels of the prepared pictures held now.
    static std::size_t heldBytes(const PicturePreparer& preparer) { return preparer.heldBytes(); }
    // What the preparer counts against its budget now (every job's file bytes and decode, wanted
    // or not), the most it counted, and a budget of fewer bytes than the program's.
    static std::uint64_t ledgerBytes(const PicturePreparer& preparer) {
        return preparer.ledgerBytes();
    }
    static std::uint64_t ledgerPeak(const PicturePreparer& preparer) {
        return preparer.ledgerPeak();
    }
    static void setBudgetBytes(PicturePreparer& preparer, std::uint64_t bytes) {
        preparer.setBudgetBytes(bytes);
    }
    // Reads given up on whose calls have not returned yet.
    static std::size_t stuckReads(const PicturePreparer& preparer) { return preparer.stuckReads(); }
    // Worker threads at hand, those let go of not counted.
    static std::size_t workerThreads(const PicturePreparer& preparer) {
        return preparer.workers_->threadCount();
    }
    // Every worker waits at gate: work handed to the workers after this call starts only once
    // the gate is open. Or only count of them.
    static void holdWorkers(PicturePreparer& preparer, const testing::Gate& gate) {
        holdWorkers(preparer, gate, workerThreads(preparer));
    }
    static void holdWorkers(PicturePreparer& preparer, const testing::Gate& gate,
                            std::size_t count) {
        for (std::size_t i = count; i > 0; --i)
            preparer.workers_->run(gate.task());
    }
    // Runs pause on the worker before each file of work started after this call is read, and
    // before it is decoded (decoding true): a test's gate there holds that step.
    static void pauseWith(PicturePreparer& preparer,
                          std::function<void(const std::filesystem::path&, bool decoding)> pause) {
        preparer.pause_ = std::move(pause);
    }
    // The files are opened through folder.
    static void setFolder(PicturePreparer& preparer, std::shared_ptr<WorkingFolder> folder) {
        preparer.folder_ = std::move(folder);
    }
    // The watchdog's clock, and one tick of it now.
    static void setClock(PicturePreparer& preparer,
                         std::function<ReadWatch::Clock::time_point()> clock) {
        preparer.clock_ = std::move(clock);
    }
    static void checkReads(PicturePreparer& preparer) { preparer.checkReads(); }
};

namespace testing {

// Gates at chosen steps of chosen files, for a test to force the order in which files are read and
// decoded: a worker about to read (or to decode) a file waits at the gate made for that file and
// step. Gates are made before they are put on a preparer.
class HeldSteps {
public:
    Gate& at(const std::filesystem::path& path, bool decoding) {
        auto& gate = gates_[{path, decoding}];
        if (!gate)
            gate = std::make_unique<Gate>();
        return *gate;
    }
    void putOn(PicturePreparer& preparer) const {
        std::map<std::pair<std::filesystem::path, bool>, std::function<void()>> waits;
        for (const auto& [step, gate] : gates_)
            waits.emplace(step, gate->task());
        PicturePreparerProbe::pauseWith(
            preparer, [waits = std::move(waits)](const std::filesystem::path& path, bool decoding) {
                if (const auto found = waits.find({path, decoding}); found != waits.end())
                    found->second();
            });
    }

private:
    std::map<std::pair<std::filesystem::path, bool>, std::unique_ptr<Gate>> gates_;
};

// Delivers the calls queued to receiver until done() holds, for at most 20 s, without the event
// loop: the loop's wake-up of a waiting thread orders a worker's post before this thread for
// ThreadSanitizer, but only when this thread happened to be waiting. So that, every run, only
// what the code itself orders between a worker and this thread is seen as ordered.
inline bool DeliverQueuedCalls(QObject& receiver, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    }
    return true;
}

// Reads the file at path and its JPEG header on this thread, and makes it the box's picture.
// Throws PictureError as JpegPicture::Load does; the box then keeps the picture it had.
inline void Load(PictureBox& box, const std::filesystem::path& path) {
    box.setPicture(JpegPicture::Load(path));
}

} // namespace testing
} // namespace kvetlor
