#include "pictures/PicturePreparer.h"

#include "Fixtures.h"
#include "QtFixtures.h"
#include "StallMount.h"
#include "pictures/PictureBox.h"
#include "pictures/PictureFile.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kvetlor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Gate;
using testing::TempDir;

using Probe = PicturePreparerProbe;

Bytes Photo(int w, int h) {
    return EncodeJpeg(testing::Quadrants(w, h), {90, false, false, false});
}

// The pictures of a take() as they were handed over, by index; the event loop runs meanwhile.
struct Taken {
    std::vector<PreparedPicture> pictures;
    // Indexes in the order they came.
    std::vector<std::size_t> order;
};

Taken Take(PicturePreparer& preparer, const std::vector<PictureRequest>& paths) {
    Taken taken;
    taken.pictures.resize(paths.size());
    const auto each = QObject::connect(&preparer, &PicturePreparer::pictureTaken,
                                       [&](std::size_t index, const PreparedPicture& picture) {
                                           taken.pictures.at(index) = picture;
                                           taken.order.push_back(index);
                                       });
    QSignalSpy all(&preparer, &PicturePreparer::takenAll);
    preparer.take(paths);
    EXPECT_TRUE(taken.order.empty()) << "handed over within take()";
    EXPECT_TRUE(all.wait(20000));
    QObject::disconnect(each);
    return taken;
}

// At full size, as without a box.
Taken Take(PicturePreparer& preparer, const std::vector<fs::path>& paths) {
    std::vector<PictureRequest> requests;
    for (const fs::path& path : paths)
        requests.push_back({path, {}, 1.0});
    return Take(preparer, requests);
}

bool WaitPrepared(const PicturePreparer& preparer) {
    return QTest::qWaitFor([&] { return Probe::ready(preparer); }, 20000);
}

// Files opened through a share that answers only once gate is open: each open waits at it.
std::shared_ptr<WorkingFolder> OpeningAt(const Gate& gate) {
    return std::make_shared<WorkingFolder>(
        WorkingFolder::Calls{[] { return fs::path("/"); }, [](const fs::path&) { return 0; },
                             [wait = gate.task()](const fs::path& path, int flags) {
                                 wait();
                                 return ::open(path.c_str(), flags);
                             }});
}

// What take() hands over for each kind of file, prepared in the background or not: load
// errors come from take() (read again at that moment), in the order of the files, decoding
// faults stay in the picture.
TEST(PicturePreparer, HandsOverEachKindOfFileInOrder) {
    TempDir dir;
    const Bytes photo = Photo(64, 48);
    struct Case {
        const char* name;
        fs::path path;
        std::optional<std::string> loadError; // its beginning
        JpegPicture::State state;
        std::optional<std::string> decodeError;
        int width;
    };
    const Case cases[] = {
        {"sound",
         dir.write("sound.jpg", Photo(2400, 1800)),
         {},
         JpegPicture::State::Decoded,
         {},
         2400},
        {"missing",
         dir.path() / "missing.jpg",
         "Cannot open file \"",
         JpegPicture::State::None,
         {},
         0},
        {"not a JPEG",
         dir.write("text.jpg", {'n', 'o'}),
         "JPEG error #53",
         JpegPicture::State::None,
         {},
         0},
        {"damaged data",
         dir.write("damaged.jpg", testing::FaultAfterTheRows(photo)),
         {},
         JpegPicture::State::Failed,
         "JPEG error #35",
         64},
        {"empty", dir.write("empty.jpg", {}), {}, JpegPicture::State::Failed, "JPEG error #42", 0},
    };
    std::vector<fs::path> paths;
    for (const Case& c : cases)
        paths.push_back(c.path);

    for (const bool ahead : {false, true}) {
        PicturePreparer preparer;
        if (ahead) {
            preparer.prepare(paths);
            ASSERT_TRUE(WaitPrepared(preparer));
        }
        const Taken taken = Take(preparer, paths);
        const std::vector<PreparedPicture>& pictures = taken.pictures;
        ASSERT_EQ(pictures.size(), paths.size());
        ASSERT_EQ(taken.order.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", prepared" : ", cold"));
            const auto at = std::find(taken.order.begin(), taken.order.end(), i);
            if (c.loadError) {
                for (std::size_t before = 0; before < i; ++before)
                    if (cases[before].loadError) {
                        EXPECT_NE(std::find(taken.order.begin(), at, before), at)
                            << "handed over before " << cases[before].name;
                    }
            }
            const PreparedPicture& p = pictures[i];
            EXPECT_EQ(p.loadError.has_value(), c.loadError.has_value());
            if (c.loadError && p.loadError) {
                EXPECT_EQ(p.loadError->rfind(*c.loadError, 0), 0u) << *p.loadError;
            }
            // Failed loads are read again at the press; the rest come as they were prepared.
            EXPECT_EQ(p.ahead, ahead && !c.loadError);
            // Decoded before it was handed over, once, whichever way it came.
            EXPECT_EQ(p.picture.state(), c.state);
            EXPECT_EQ(p.picture.decodeCount(), c.state == JpegPicture::State::None ? 0 : 1);
            EXPECT_EQ(p.picture.width(), c.width);
            EXPECT_EQ(p.picture.takeDecodeError(), c.decodeError);
        }
        EXPECT_EQ(Probe::heldBytes(preparer), 0u);
    }
}

// What a preparer tells, in the order it came: "taken N", "failed N", "loaded", "all".
struct Told {
    std::vector<std::string> events;
    std::vector<std::string> messages;

    explicit Told(PicturePreparer& preparer)
        : scope(std::make_unique<QObject>()) {
        QObject::connect(&preparer, &PicturePreparer::pictureTaken, scope.get(),
                         [this](std::size_t index, const PreparedPicture& picture) {
                             events.push_back((picture.loadError ? "failed " : "taken ") +
                                              std::to_string(index));
                             if (picture.loadError)
                                 messages.push_back(*picture.loadError);
                         });
        QObject::connect(&preparer, &PicturePreparer::filesLoaded, scope.get(),
                         [this](PicturePreparer::TakeId take) {
                             events.push_back("loaded " + std::to_string(take));
                         });
        QObject::connect(
            &preparer, &PicturePreparer::earlierFailed, scope.get(),
            [this](PicturePreparer::TakeId take, std::size_t index, const std::string& message) {
                events.push_back("earlier " + std::to_string(take) + ":" + std::to_string(index));
                messages.push_back(message);
            });
        QObject::connect(&preparer, &PicturePreparer::takenAll, scope.get(),
                         [this] { events.push_back("all"); });
    }
    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::size_t at(const std::string& event) const {
        return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) -
                                        events.begin());
    }

private:
    std::unique_ptr<QObject> scope;
};

// A failure to load is known without decoding: it comes as soon as the files before it are
// loaded, however long their decoding takes, and before any of their pictures; a file still
// being read holds the failures after it back. Gates hold the first file's steps.
TEST(PicturePreparer, AFailureWaitsForTheLoadsBeforeItNotTheirDecoding) {
    TempDir dir;
    const fs::path sound = dir.write("sound.jpg", Photo(64, 48));
    const fs::path missing = dir.path() / "missing.jpg";
    const fs::path text = dir.write("text.jpg", {'n', 'o'});
    for (const bool readHeld : {false, true}) {
        SCOPED_TRACE(readHeld ? "the first file's read held" : "its decoding held");
        PicturePreparer preparer;
        testing::HeldSteps held;
        Gate& read = held.at(sound, false);
        Gate& decoding = held.at(sound, true);
        held.putOn(preparer);
        Told told(preparer);
        const PicturePreparer::TakeId take = preparer.take({sound, missing, text});
        const std::string loaded = "loaded " + std::to_string(take);
        if (readHeld) {
            // Time enough for the failures to be read: they must still wait.
            EXPECT_FALSE(QTest::qWaitFor([&] { return !told.events.empty(); }, 300));
            EXPECT_EQ(read.waiting(), 1);
            read.open();
        } else {
            read.open();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.has(loaded); }, 20000));
        EXPECT_EQ(told.events, (std::vector<std::string>{"failed 1", "failed 2", loaded}));
        EXPECT_EQ(decoding.passed(), 0);
        decoding.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.has("all"); }, 20000));
        EXPECT_EQ(told.events,
                  (std::vector<std::string>{"failed 1", "failed 2", loaded, "taken 0", "all"}));
    }
}

// A take() replaced by a newer one before it was done hands over none of its pictures, but
// every failure of its files, once each, by earlierFailed(): a file still being read is read to
// its end, not decoded. Which step is still held when the next take() comes: the read of the file
// before the failing one, the failing file's own read, or the decoding of the file before it.
TEST(PicturePreparer, FailuresOfAReplacedTakeAreStillHandedOver) {
    TempDir dir;
    const fs::path first = dir.write("first.jpg", Photo(64, 48));
    const fs::path missing = dir.path() / "missing.jpg";
    const fs::path next = dir.write("next.jpg", Photo(32, 24));
    const fs::path nextMissing = dir.path() / "gone.jpg";
    struct Case {
        const char* name;
        fs::path path;
        bool decoding;
    };
    const Case cases[] = {
        {"the file before it still read", first, false},
        {"its own read held", missing, false},
        {"the file before it still decoding", first, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePreparer preparer;
        testing::HeldSteps held;
        Gate& gate = held.at(c.path, c.decoding);
        const Gate& firstDecoding = c.decoding ? gate : held.at(first, true);
        held.putOn(preparer);
        Told told(preparer);
        const PicturePreparer::TakeId replaced = preparer.take({first, missing});
        // Without the event loop, so that nothing of it is handed over yet.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (gate.waiting() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_EQ(gate.waiting(), 1);
        const PicturePreparer::TakeId take = preparer.take({next, nextMissing});
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.has("all"); }, 20000));
        gate.open();
        const std::string loaded = "loaded " + std::to_string(replaced);
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.has(loaded); }, 20000));
        QCoreApplication::processEvents();
        const std::string earlier = "earlier " + std::to_string(replaced) + ":1";
        EXPECT_EQ(std::count(told.events.begin(), told.events.end(), earlier), 1);
        EXPECT_LT(told.at(earlier), told.at(loaded));
        // The newer take's own: its picture, its failure, nothing of the one replaced.
        EXPECT_TRUE(told.has("taken 0"));
        EXPECT_TRUE(told.has("failed 1"));
        EXPECT_TRUE(told.has("loaded " + std::to_string(take)));
        EXPECT_EQ(told.events.size(), 6u);
        EXPECT_EQ(told.messages.size(), 2u);
        for (const std::string& message : told.messages)
            EXPECT_EQ(message.rfind("Cannot open file \"", 0), 0u) << message;
        // Loaded to its end, but not decoded: nobody wants its picture.
        if (c.path == first && !c.decoding) {
            EXPECT_EQ(firstDecoding.passed() + firstDecoding.waiting(), 0);
        }
    }
}

// A file changed on disk after it was prepared is read again; an unchanged one is not, also
// when it is a camera's 0.JPG read for 0.jpg. The exact name appearing beside the camera's wins.
TEST(PicturePreparer, ReadsAgainAFileChangedSincePreparing) {
    const Bytes photo = Photo(64, 48);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool readAgain;
        const char* written = "a.jpg";
    };
    const auto setTime = [](const fs::path& path, const timespec& when) {
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const auto timeOf = [](const fs::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mtim;
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, false},
        {"size",
         [&](const fs::path& p) {
             const timespec before = timeOf(p);
             Bytes longer = photo;
             longer.push_back(0);
             WriteBytes(p, longer);
             setTime(p, before);
         },
         true},
        {"modification time",
         [&](const fs::path& p) {
             timespec later = timeOf(p);
             later.tv_nsec = (later.tv_nsec + 1) % 1000000000;
             setTime(p, later);
         },
         true},
        {"inode",
         [&](const fs::path& p) {
             const timespec before = timeOf(p);
             const fs::path other = p.string() + ".new";
             WriteBytes(other, photo);
             setTime(other, before);
             fs::rename(other, p);
         },
         true},
        {"camera name, unchanged", [](const fs::path&) {}, false, "A.JPG"},
        {"camera name, modification time",
         [&](const fs::path& p) {
             timespec later = timeOf(p);
             later.tv_nsec = (later.tv_nsec + 1) % 1000000000;
             setTime(p, later);
         },
         true, "A.JPG"},
        {"exact name beside the camera name",
         [&](const fs::path& p) { WriteBytes(p.parent_path() / "a.jpg", photo); }, true, "A.JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path written = dir.write(c.written, photo);
        const fs::path path = dir.path() / "a.jpg";
        PicturePreparer preparer;
        const auto reads = std::make_shared<std::atomic<int>>(0);
        Probe::pauseWith(preparer, [reads](const fs::path&, bool decoding) {
            if (!decoding)
                ++*reads;
        });
        preparer.prepare({path});
        ASSERT_TRUE(WaitPrepared(preparer));
        EXPECT_GT(Probe::heldBytes(preparer), photo.size());
        c.change(written);
        const std::vector<PreparedPicture> pictures = Take(preparer, {path}).pictures;
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].ahead, !c.readAgain);
        EXPECT_EQ(pictures[0].picture.state(), JpegPicture::State::Decoded);
        EXPECT_EQ(pictures[0].picture.decodeCount(), 1);
        EXPECT_EQ(reads->load(), c.readAgain ? 2 : 1);
    }
}

// The next question's files share the budget with the pictures on screen: one that would take
// both over it is not decoded ahead but left to take(), by when the screen's pictures are going.
// Prepared pictures decode into the pool's memory.
TEST(PicturePreparer, PreparesWithinTheBudgetAndIntoThePool) {
    TempDir dir;
    const fs::path path = dir.write("photo.jpg", Photo(64, 48));
    const auto pool = std::make_shared<ImagePool>();
    {
        // A spare the size of the photograph's pixels, so that reuse shows.
        PixelBuffer spare = pool->acquire(64 * 48 * 3);
    }
    ASSERT_EQ(pool->spareCount(), 1u);

    struct Case {
        const char* name;
        DecodeCost held;
        bool ahead;
    };
    const Case cases[] = {
        {"room beside the screen's pictures", DecodeCost{}, true},
        {"the screen's pictures fill the budget", DecodeCost{QuestionBudget.bytes, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePreparer preparer;
        preparer.setImagePool(pool);
        preparer.prepare({path}, c.held);
        ASSERT_TRUE(WaitPrepared(preparer));
        std::vector<PreparedPicture> pictures = Take(preparer, {path}).pictures;
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_FALSE(pictures[0].loadError);
        EXPECT_EQ(pictures[0].ahead, c.ahead);
        EXPECT_EQ(pictures[0].picture.state(), JpegPicture::State::Decoded);
        EXPECT_EQ(pool->spareCount(), 0u);
        pictures.clear();
        EXPECT_EQ(pool->spareCount(), 1u);
    }
}

// Each picture is decoded for the box it is asked for, in device pixels, and nothing larger is
// held: the prepared image is the fitted rectangle's size. Asked for a box of another size, the
// prepared one does not stand in for it.
TEST(PicturePreparer, DecodesForTheBoxAskedFor) {
    TempDir dir;
    const Bytes photo = Photo(640, 480);
    const fs::path a = dir.write("a.jpg", photo);
    const fs::path b = dir.write("b.jpg", photo);
    const std::vector<PictureRequest> requests{{a, {100, 100}, 1.0}, {b, {100, 100}, 1.5}};
    PicturePreparer preparer;
    preparer.prepare(requests);
    ASSERT_TRUE(WaitPrepared(preparer));
    EXPECT_EQ(Probe::heldBytes(preparer), 2 * photo.size() + 3 * (100 * 75 + 150 * 113));
    const Taken taken = Take(preparer, {requests[0], {b, {200, 200}, 1.5}});
    ASSERT_EQ(taken.pictures.size(), 2u);
    EXPECT_TRUE(taken.pictures[0].ahead);
    EXPECT_FALSE(taken.pictures[1].ahead);
    const auto first = taken.pictures[0].picture.decodedImage();
    const auto second = taken.pictures[1].picture.decodedImage();
    ASSERT_TRUE(first && second);
    EXPECT_EQ((PixelSize{first->width, first->height}), (PixelSize{100, 75}));
    EXPECT_EQ((PixelSize{second->width, second->height}), (PixelSize{300, 225}));
}

// What box paints, over magenta.
QImage Rendered(PictureBox& box) {
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    box.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A photograph prepared on the workers comes with its image turned upright for its box, which a
// paint copies as it is: the box shows exactly what it shows when it makes that image itself,
// whatever the orientation, prepared ahead or read at the press.
TEST(PicturePreparer, HandsEachPictureOverUprightAsItsBoxDrawsIt) {
    TempDir dir;
    const Bytes photo = Photo(90, 60);
    for (const int orientation : {1, 3, 6}) {
        const fs::path path = dir.write(
            std::to_string(orientation) + ".jpg",
            orientation == 1
                ? photo
                : testing::InsertSegment(photo, 0xe1, testing::ExifWithOrientation(orientation)));
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "orientation " << orientation
                                              << (ahead ? ", prepared" : ", at the press"));
            PicturePreparer preparer;
            const std::vector<PictureRequest> requests{{path, {50, 40}, 1.0}};
            if (ahead) {
                preparer.prepare(requests);
                ASSERT_TRUE(WaitPrepared(preparer));
            }
            std::optional<PreparedPicture> taken;
            QObject::connect(&preparer, &PicturePreparer::pictureTaken,
                             [&](std::size_t, const PreparedPicture& p) { taken = p; });
            preparer.take(requests);
            ASSERT_TRUE(QTest::qWaitFor([&] { return taken.has_value(); }, 20000));
            ASSERT_EQ(taken->ahead, ahead);
            const auto image = taken->picture.decodedImage();
            ASSERT_NE(image, nullptr);
            const QImage upright = taken->upright;
            ASSERT_EQ(upright.size(), QSize(image->displayWidth(), image->displayHeight()));

            PictureBox given;
            PictureBox own;
            for (PictureBox* box : {&given, &own})
                box->resize(50, 40);
            given.setPicture(taken->picture, upright);
            own.setPicture(taken->picture);
            EXPECT_EQ(Rendered(given), Rendered(own));
            EXPECT_EQ(given.takeUpright().cacheKey(), upright.cacheKey()) << "made again";
            EXPECT_EQ(taken->picture.decodeCount(), 1);
        }
    }
}

// Released pictures are freed on a worker, never on the calling thread: while every worker is
// held, a released image stays, whatever this thread does meanwhile, and it goes once they are
// free. One still shown elsewhere stays.
TEST(PicturePreparer, ReleasedPicturesGoUnlessHeldElsewhere) {
    TempDir dir;
    const fs::path a = dir.write("a.jpg", Photo(64, 48));
    const fs::path b = dir.write("b.jpg", Photo(32, 24));
    PicturePreparer preparer;
    std::vector<PreparedPicture> pictures = Take(preparer, {a, b}).pictures;
    const std::weak_ptr<const DecodedImage> released = pictures[0].picture.decodedImage();
    const JpegPicture shown = pictures[1].picture;
    ASSERT_FALSE(released.expired());
    testing::Gate gate;
    Probe::holdWorkers(preparer, gate);
    preparer.release({std::move(pictures[0].picture), std::move(pictures[1].picture)});
    pictures.clear();
    QCoreApplication::processEvents();
    EXPECT_FALSE(released.expired()) << "freed on the calling thread";
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.expired(); }, 20000));
    EXPECT_EQ(shown.state(), JpegPicture::State::Decoded);
    EXPECT_NE(shown.decodedImage(), nullptr);
}

// An enlarged view's decode waits behind the photographs a press asks for, also those asked for
// after it, on the one worker free; one dropped with its question never comes back.
TEST(PicturePreparer, DecodesAheadWaitForTheBoxesAndGoWithTheirQuestion) {
    TempDir dir;
    const fs::path a = dir.write("a.jpg", Photo(64, 48));
    PicturePreparer preparer;
    const JpegPicture dropped = JpegPicture::FromBytes(Photo(64, 48));
    const JpegPicture kept = JpegPicture::FromBytes(Photo(64, 48));
    std::vector<std::string> handedBack;
    QObject::connect(&preparer, &PicturePreparer::decoded, [&](const JpegPicture& picture) {
        handedBack.push_back(picture.sharesDataWith(kept) ? "kept" : "dropped");
    });
    // How often the enlarged decodes had run when the press's file began to be read.
    std::atomic<int> decodedBeforeTheBox{-1};
    Probe::pauseWith(preparer, [&](const fs::path&, bool decoding) {
        if (!decoding)
            decodedBeforeTheBox = dropped.decodeCount() + kept.decodeCount();
    });
    testing::Gate one;
    testing::Gate rest;
    Probe::holdWorkers(preparer, one, 1);
    Probe::holdWorkers(preparer, rest, Probe::workerThreads(preparer) - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return one.waiting() == 1; }));
    preparer.decodeAhead(dropped.resizedFor(), {32, 24});
    preparer.dropDecodesAhead();
    preparer.decodeAhead(kept.resizedFor(), {32, 24});
    QSignalSpy taken(&preparer, &PicturePreparer::takenAll);
    preparer.take({PictureRequest{a, {}, 1.0}});
    one.open();
    EXPECT_TRUE(taken.wait(20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !handedBack.empty(); }, 20000));
    rest.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rest.passed() == 3; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(decodedBeforeTheBox, 0);
    EXPECT_EQ(handedBack, std::vector<std::string>{"kept"});
    EXPECT_EQ(dropped.decodeCount(), 0);
}

// A picture decoded ahead is handed back in an order ThreadSanitizer sees, not only through Qt's
// event queue, which it cannot see into.
TEST(PicturePreparer, ADecodeAheadIsHandedBackInAnOrderTheSanitizerSees) {
    PicturePreparer preparer;
    const JpegPicture picture = JpegPicture::FromBytes(Photo(64, 48));
    std::optional<JpegPicture> back;
    QObject::connect(&preparer, &PicturePreparer::decoded,
                     [&](const JpegPicture& decoded) { back = decoded; });
    preparer.decodeAhead(picture.resizedFor(), {32, 24});
    ASSERT_TRUE(testing::DeliverQueuedCalls(preparer, [&] { return back.has_value(); }))
        << "not handed back within 20 s";
    EXPECT_EQ(back->state(), JpegPicture::State::Decoded);
    const auto image = back->decodedImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->displayWidth(), 32);
    EXPECT_EQ(image->displayHeight(), 24);
}

// Background work waits while other work is queued, whenever it was queued.
TEST(WorkerThreads, BackgroundWorkWaitsForTheRest) {
    testing::Gate gate;
    std::mutex lock;
    std::vector<int> order;
    const auto note = [&](int n) {
        return [&lock, &order, n] {
            const std::scoped_lock hold(lock);
            order.push_back(n);
        };
    };
    {
        WorkerThreads workers(1);
        workers.run(gate.task());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == 1; }));
        workers.run(note(3), WorkerThreads::Priority::Background);
        workers.run(note(1));
        workers.run(note(2));
        gate.open();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const std::scoped_lock hold(lock);
            return order.size() == 3;
        }));
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Asked for before the workers are done, every picture comes decoded. Destroyed with its workers
// at work, it ends; destroyed while they decode, it waits for them: no thread of its own
// outlives it.
TEST(PicturePreparer, TakeOrQuitWhileDecodingInTheBackground) {
    using namespace std::chrono_literals;
    TempDir dir;
    constexpr int w = 2400;
    constexpr int h = 1800;
    const Bytes big = EncodeJpeg(
        testing::MakeRgb(w, h,
                         [](int x, int y) {
                             return static_cast<std::uint32_t>((x * 7) ^ (y * 13)) & 0xffffffu;
                         }),
        {90, false, false, false});
    std::vector<fs::path> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(dir.write("big" + std::to_string(i) + ".jpg", big));
    {
        PicturePreparer preparer;
        preparer.prepare(paths);
        const std::vector<PreparedPicture> pictures = Take(preparer, paths).pictures;
        ASSERT_EQ(pictures.size(), 3u);
        for (const PreparedPicture& p : pictures) {
            EXPECT_EQ(p.picture.state(), JpegPicture::State::Decoded);
            EXPECT_EQ(p.picture.width(), w);
        }
        // The dropped preparation may still run; a new one starts and is left running.
        preparer.prepare(paths);
    }
    // Destroyed at whatever its workers have reached: queued, reading or decoding.
    for (int round = 0; round < 3; ++round) {
        auto preparer = std::make_unique<PicturePreparer>();
        preparer->prepare(paths);
        preparer.reset();
    }

    // A decode takes its pixel memory from the pool as it starts: once the pool has no spare
    // left, every file has been read and all three decode.
    const auto pool = std::make_shared<ImagePool>(paths.size());
    {
        std::vector<PixelBuffer> spares;
        for (std::size_t i = 0; i < paths.size(); ++i)
            spares.push_back(pool->acquire(std::size_t{w} * h * 3));
    }
    ASSERT_EQ(pool->spareCount(), paths.size());
    const testing::StartedThreads threads;
    {
        PicturePreparer preparer;
        preparer.setImagePool(pool);
        preparer.prepare(paths);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (pool->spareCount() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_EQ(pool->spareCount(), 0u);
    }
    EXPECT_EQ(threads.stillRunning(), 0u);
}

// Photographs on a file system that stalls or crawls, as a network share can. The owner's
// thread never waits: what is ready comes at once, a read that waits longer than the read
// timeout is given up and told as not answering, and a stuck file is not read again. A slow file
// that takes longer than the timeout in all, answering each piece within it, comes whole. The
// preparer can always be destroyed, a read stuck or not.
TEST(PicturePreparer, StalledReadsAreGivenUpAndSlowOnesWaitedFor) {
    using namespace std::chrono_literals;
    TempDir dir;
    const Bytes photo = Photo(64, 48);
    dir.write("good.jpg", photo);
    dir.write("stalled.jpg", photo);
    dir.write("later.jpg", photo);
    // Noise, so that the file is large: several pieces of a read, each a second on this mount.
    const Bytes large = EncodeJpeg(testing::MakeRgb(1000, 750,
                                                    [](int x, int y) {
                                                        return static_cast<std::uint32_t>(
                                                            (x * 2654435761u) ^ (y * 40503u));
                                                    }),
                                   {95, false, false, false});
    ASSERT_GT(large.size(), 3u * 256 * 1024);
    dir.write("slow.jpg", large);
    testing::StallMount mount(dir.path(),
                              {"--stall=stalled.jpg", "--stall=later.jpg", "--slow=slow.jpg"});
    if (!mount.mounted())
        GTEST_SKIP() << mount.whyNot();
    const fs::path stalled = mount.root() / "stalled.jpg";
    const fs::path good = mount.root() / "good.jpg";
    const fs::path slow = mount.root() / "slow.jpg";
    constexpr auto timeout = 1500ms;

    {
        // Ends while its read of the stalled file waits, not yet given up.
        PicturePreparer preparer;
        preparer.setReadTimeout(timeout);
        preparer.take({stalled});
        QTest::qWait(200);
    }

    PicturePreparer preparer;
    preparer.setReadTimeout(timeout);
    const std::size_t workers = Probe::workerThreads(preparer);
    const Taken taken = Take(preparer, {stalled, good, slow});
    EXPECT_EQ(taken.order, (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(taken.pictures[0].loadError, NotRespondingMessage(stalled));
    EXPECT_TRUE(taken.pictures[0].picture.isNull());
    for (const std::size_t sound : {1u, 2u}) {
        EXPECT_FALSE(taken.pictures[sound].loadError) << *taken.pictures[sound].loadError;
        EXPECT_EQ(taken.pictures[sound].picture.state(), JpegPicture::State::Decoded);
    }
    EXPECT_EQ(taken.pictures[2].picture.width(), 1000);
    EXPECT_EQ(Probe::stuckReads(preparer), 1u);
    EXPECT_EQ(Probe::workerThreads(preparer), workers);

    // Prepared and asked for again while its read is still stuck: told at once, not read again.
    // A prepared file asked for while its read waits is given up on at the timeout.
    const fs::path later = mount.root() / "later.jpg";
    preparer.prepare({stalled, later, good});
    const Taken again = Take(preparer, {stalled, later, good});
    EXPECT_EQ(again.order, (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_EQ(again.pictures[0].loadError, NotRespondingMessage(stalled));
    EXPECT_EQ(again.pictures[1].loadError, NotRespondingMessage(later));
    EXPECT_FALSE(again.pictures[2].loadError);
    EXPECT_EQ(Probe::stuckReads(preparer), 2u);
}

// A share that stops answering costs 8 threads at most, however many photographs are asked of
// it: 8 reads given up on are left waiting, and every photograph after them is told as not
// answering at once, without a read, until the share answers again.
TEST(PicturePreparer, ReadsLeftWaitingOnAStalledShareAreBounded) {
    using namespace std::chrono_literals;
    TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(dir.write(std::to_string(i) + ".jpg", Photo(40, 30)));
    Gate share;
    PicturePreparer preparer;
    Probe::setFolder(preparer, OpeningAt(share));
    preparer.setReadTimeout(100ms);
    for (const fs::path& file : files) {
        const Taken taken = Take(preparer, {file});
        EXPECT_EQ(taken.pictures[0].loadError, NotRespondingMessage(file));
    }
    constexpr int bound = 8;
    EXPECT_EQ(share.waiting(), bound)
        << "reads left waiting, each on a thread of its own, for " << files.size()
        << " photographs on a share that does not answer";
    share.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::stuckReads(preparer) == 0; }, 20000));
    const Taken again = Take(preparer, {files.front()});
    EXPECT_FALSE(again.pictures[0].loadError) << *again.pictures[0].loadError;
    EXPECT_EQ(share.passed(), bound + 1);
}

// A file's bytes count against the budget from the moment its size is known, before they are
// read: of two small pictures padded past half the budget, one is refused at the press.
TEST(PicturePreparer, FileBytesCountAgainstTheBudget) {
    TempDir dir;
    Bytes padded = Photo(40, 30);
    padded.resize(200'000, 0);
    const fs::path a = dir.write("a.jpg", padded);
    const fs::path b = dir.write("b.jpg", padded);
    PicturePreparer preparer;
    constexpr std::uint64_t budget = 300'000;
    Probe::setBudgetBytes(preparer, budget);
    // Both files held in memory at once, their decodes held back: the second read does not fit.
    testing::HeldSteps steps;
    Gate& decodingA = steps.at(a, true);
    Gate& decodingB = steps.at(b, true);
    steps.putOn(preparer);
    std::vector<PreparedPicture> pictures(2);
    const auto refused = [](const PreparedPicture& picture) {
        return picture.loadError == "JPEG error #41";
    };
    int refusals = 0;
    QObject::connect(&preparer, &PicturePreparer::pictureTaken,
                     [&](std::size_t index, const PreparedPicture& picture) {
                         pictures.at(index) = picture;
                         refusals += refused(picture) ? 1 : 0;
                     });
    QSignalSpy all(&preparer, &PicturePreparer::takenAll);
    preparer.take(std::vector<fs::path>{a, b});
    // Either may be the one refused.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return decodingA.waiting() + decodingB.waiting() == 1 && refusals == 1; }, 20000));
    decodingA.open();
    decodingB.open();
    ASSERT_TRUE(all.wait(20000));
    EXPECT_NE(refused(pictures[0]), refused(pictures[1]));
    for (const PreparedPicture& picture : pictures)
        EXPECT_TRUE(refused(picture) || !picture.loadError) << *picture.loadError;
    EXPECT_LE(Probe::ledgerPeak(preparer), budget);
    EXPECT_GE(Probe::ledgerPeak(preparer), padded.size());
}

// A decode no longer wanted counts until it ends, and it is stopped: the press's file waits for
// its memory instead of going over the budget or being refused.
TEST(PicturePreparer, ADecodeNoLongerWantedCountsUntilItStops) {
    TempDir dir;
    const fs::path big = dir.write("big.jpg", Photo(400, 300));
    const Bytes smallPhoto = Photo(64, 48);
    const fs::path small = dir.write("small.jpg", smallPhoto);
    PicturePreparer preparer;
    preparer.setReadTimeout(std::chrono::seconds(20));
    testing::HeldSteps steps;
    Gate& decoding = steps.at(big, true);
    steps.putOn(preparer);
    preparer.prepare({big});
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoding.waiting() == 1; }, 20000));
    const std::uint64_t bigBytes = Probe::ledgerBytes(preparer);
    ASSERT_GT(bigBytes, 400u * 300 * 3);
    const std::uint64_t budget = bigBytes + smallPhoto.size() / 2;
    Probe::setBudgetBytes(preparer, budget);

    QSignalSpy all(&preparer, &PicturePreparer::takenAll);
    QSignalSpy taken(&preparer, &PicturePreparer::pictureTaken);
    preparer.take(std::vector<fs::path>{small});
    QTest::qWait(100);
    EXPECT_EQ(taken.count(), 0) << "read past the budget";
    decoding.open();
    ASSERT_TRUE(all.count() == 1 || all.wait(20000));
    ASSERT_EQ(taken.count(), 1);
    const auto picture = taken.at(0).at(1).value<PreparedPicture>();
    EXPECT_FALSE(picture.loadError) << *picture.loadError;
    EXPECT_EQ(picture.picture.state(), JpegPicture::State::Decoded);
    EXPECT_LE(Probe::ledgerPeak(preparer), budget);
}

// Only time the process ran counts as waiting: a call that waited through a stop of the whole
// process (a tick 8 s late) is not given up, and one that keeps waiting while it runs is, at the
// timeout. The watchdog is driven by its own clock; the call waits at a gate in the open.
TEST(PicturePreparer, TimeTheProcessWasStoppedIsNotWaiting) {
    using namespace std::chrono_literals;
    TempDir dir;
    const fs::path file = dir.write("0.jpg", Photo(40, 30));
    Gate opening;
    PicturePreparer preparer;
    Probe::setFolder(preparer, OpeningAt(opening));
    auto now = ReadWatch::Clock::now();
    Probe::setClock(preparer, [&] { return now; });
    // Ticks every 500 ms.
    preparer.setReadTimeout(5000ms);
    QSignalSpy taken(&preparer, &PicturePreparer::pictureTaken);
    preparer.take(std::vector<fs::path>{file});
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening.waiting() == 1; }, 20000));
    const auto tick = [&](ReadWatch::Clock::duration after) {
        now += after;
        Probe::checkReads(preparer);
    };
    now = ReadWatch::Clock::now();
    tick(0ms);
    tick(8s);
    for (int i = 0; i < 7; ++i)
        tick(500ms);
    EXPECT_EQ(Probe::stuckReads(preparer), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.count(), 0);

    tick(500ms);
    tick(500ms);
    EXPECT_EQ(Probe::stuckReads(preparer), 1u);
    ASSERT_TRUE(taken.count() == 1 || taken.wait(20000));
    EXPECT_EQ(taken.at(0).at(1).value<PreparedPicture>().loadError, NotRespondingMessage(file));
}

// A task that never returns by itself (a read the file system does not answer) is let go: a new
// thread takes its place, a task not yet started is dropped, and the set ends without waiting
// for the one let go of.
TEST(WorkerThreads, ATaskLetGoNeitherHoldsUpTheOthersNorTheEnd) {
    testing::Gate gate;
    std::atomic<int> others{0};
    {
        WorkerThreads workers(1);
        const WorkerThreads::TaskId stuck = workers.run(gate.task());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == 1; }));
        const WorkerThreads::TaskId dropped = workers.run([&others] { others += 100; });
        workers.run([&others] { ++others; });
        workers.letGo(dropped);
        workers.letGo(stuck);
        EXPECT_EQ(workers.threadCount(), 1u);
        EXPECT_TRUE(QTest::qWaitFor([&] { return others.load() == 1; }));
    }
    EXPECT_EQ(gate.passed(), 0);
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.passed() == 1; }));
    EXPECT_EQ(others, 1);
}

// Held-up tasks on a share that stopped answering, as many as its files: the threads let go of
// stop at the bound, and past it the set says so, so that no new read holds up one more thread.
// A task held up past the bound keeps its thread and does not hold up the end either.
TEST(WorkerThreads, ThreadsLetGoAreBounded) {
    testing::Gate gate;
    // A sanitizer's own helper thread starts with the first thread: not one to count.
    std::thread([] {}).join();
    const testing::StartedThreads started;
    std::size_t refused = 0;
    {
        WorkerThreads workers(2, 3);
        for (int file = 0; file < 100; ++file) {
            if (workers.saturated()) {
                ++refused;
                continue;
            }
            const int before = gate.waiting();
            const WorkerThreads::TaskId stuck = workers.run(gate.task());
            EXPECT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == before + 1; }));
            workers.letGo(stuck);
        }
        EXPECT_EQ(refused, 97u);
        EXPECT_EQ(workers.letGoRunning(), 3u);
        EXPECT_LE(started.stillRunning(), 5u);
        // Past the bound: held up in its place, no thread started for it.
        const int before = gate.waiting();
        const WorkerThreads::TaskId past = workers.run(gate.task());
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == before + 1; }));
        workers.letGo(past);
        EXPECT_EQ(workers.threadCount(), 2u);
        EXPECT_LE(started.stillRunning(), 5u);
    }
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.stillRunning() == 0; }));
    EXPECT_EQ(gate.passed(), 4);
}

} // namespace
} // namespace kvetlor
