/*
 * Builds JPEG files in memory, mostly from four coloured quadrants, then patches marker bytes,
 * cuts or extends them so that a chosen rule of loading, decoding, turning or drawing is put to
 * the test. Tests of file access write the bytes into a temporary folder and go through Load; most
 * others hand them straight to FromBytes. Loading reads the header and reports faults by throwing
 * PictureError, while faults met in decoding are kept with the picture and taken from it once.
 * Pixels are judged by drawing the decoded image into a plain buffer and comparing colours within
 * a tolerance, because JPEG is lossy.
 */
#include "pictures/JpegPicture.h"

#include "Fixtures.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvetlor {
namespace {

using testing::Bytes;
using testing::TempDir;
namespace fs = std::filesystem;

// Alpha is the top byte and blue the lowest, the layout that DrawNearest writes and Near takes
// apart.
constexpr std::uint32_t Red = 0xffff0000, Green = 0xff00ff00, Blue = 0xff0000ff, White = 0xffffffff;

// The picture turned to its orientation, at its own display size, as 0xffRRGGBB.
struct Shown {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> pixels;
    // Rows follow one another without padding, so pixel (4, 28) of a picture 64 wide is element 28
    // * 64 + 4 = 1796. Nothing checks the range: x must be below w and y below h.
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x)];
    }
};

// Drawing at the picture's own display size neither drops nor repeats pixels, so a test sees what
// was decoded, already turned. The buffer is sized before the draw because the draw writes through
// a bare pointer. For orientations 5 to 8 the display width is the stored height.
Shown Show(const DecodedImage& image) {
    Shown s{image.displayWidth(), image.displayHeight(), {}};
    s.pixels.resize(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
    DrawNearest(image, s.w, s.h, s.pixels.data(), s.w);
    return s;
}

// Compares the blue, green and red bytes one by one at shifts 0, 8 and 16 and leaves alpha out. A
// difference equal to the tolerance still passes: with the default 24, a red of 231 matches 255
// and one of 230 does not.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// At the default size the colours meet at x = 32 and y = 16, on the edges of JPEG's coding blocks,
// so colours do not share a block. Tests sample a few pixels in from the corners, well inside one
// colour.
Bytes Photo(int w = 64, int h = 32) {
    return EncodeJpeg(testing::Quadrants(w, h), {95, false, false, false});
}

// Loading outcome: the message of the PictureError, or nothing when the load succeeded.
std::optional<std::string> LoadError(const fs::path& path) {
    // Any other exception type passes through and fails the calling test, so a load may fail with
    // PictureError and nothing else.
    try {
        JpegPicture::Load(path);
    } catch (const PictureError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Works on the text of the path without asking the file system. That lets it name missing files,
// and it keeps the name of a symbolic link where resolving it would give the target.
std::string Absolute(const fs::path& p) {
    return fs::absolute(p).lexically_normal().string();
}

class Files : public ::testing::Test {
protected:
    // The test framework makes a new fixture object for each test, so files written by one test
    // are not seen by another.
    TempDir dir;
};

// Files whose load fails, each with its message.
TEST_F(Files, RefusedAtLoadWithTheirMessage) {
    // Marker offsets point at the 0xff byte. This cut ends 20 bytes from the start of the first
    // quantisation table segment, in the middle of its 64 entries.
    const Bytes photo = Photo();
    Bytes headerCut(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(
                                                       testing::FindMarker(photo, 0xdb) + 20));
    // In a start-of-frame segment the sample precision is the fifth byte: two for the marker, two
    // for the length, then the precision at offset 4.
    Bytes twelveBit = photo;
    twelveBit[testing::FindMarker(photo, 0xc0) + 4] = 12;
    // A header claiming 65000 × 65000 pixels: within libjpeg's limits, far over ours.
    Bytes huge = photo;
    const std::size_t sof = testing::FindMarker(photo, 0xc0);
    // The height is at offsets 5 and 6 and the width at 7 and 8, high byte first. 65000 is stored
    // as 253, 232, since 253 * 256 + 232 = 65000.
    for (std::size_t at : {sof + 5, sof + 7}) {
        huge[at] = 65000 >> 8;
        huge[at + 1] = 65000 & 0xff;
    }
    Bytes overLimit = photo; // 16385 × 16384 is one row over 2^28 pixels
    // The height becomes the bytes 64, 0 and the width 64, 1. Their product, 268451840, is 16384
    // more than 2^28, the smallest excess that one more column can give.
    overLimit[sof + 5] = 16384 >> 8;
    overLimit[sof + 6] = 0;
    overLimit[sof + 7] = 16385 >> 8;
    overLimit[sof + 8] = 16385 & 0xff;

    // The folders above this file do not exist either, and the expected message is the same as for
    // a missing file in an existing folder.
    const fs::path missing = dir.path() / "obr" / "0" / "7.jpg";
    const fs::path dangling = dir.path() / "dangling.jpg";
    // The first argument is the target and the second the link, so the link exists while what it
    // points to does not.
    fs::create_symlink(dir.path() / "nowhere.jpg", dangling);
    const fs::path folder = dir.path() / "folder.jpg";
    fs::create_directory(folder);
    const fs::path fifo = dir.path() / "fifo.jpg";
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here. A load that opened it that way would hang the test, not fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path device = dir.path() / "device.jpg";
    // Reading this device never reaches an end, so it has to be refused for what it is before its
    // contents are read.
    fs::create_symlink("/dev/zero", device);
    // Sparse: takes no disk space.
    const fs::path big = dir.write("big.jpg", photo);
    // The file still begins with a complete, valid photo, so its size is the one reason to refuse
    // it, and it is over the limit by a single byte.
    fs::resize_file(big, MaxPictureFileBytes + 1);
    const fs::path notPhoto = dir.write("text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});

    struct Row {
        const char* name;
        fs::path path;
        std::string message;
    };
    // The endings of the file messages are the C library's texts for ENOENT, EISDIR, EOPNOTSUPP
    // and EFBIG. The last row holds a valid photo under another name, which shows that the
    // extension decides and not the contents.
    const Row rows[] = {
        {"missing", missing,
         "Cannot open file \"" + Absolute(missing) + "\". No such file or directory"},
        {"dangling symlink", dangling,
         "Cannot open file \"" + Absolute(dangling) + "\". No such file or directory"},
        {"directory", folder, "Cannot open file \"" + Absolute(folder) + "\". Is a directory"},
        {"FIFO, no writer", fifo,
         "Cannot open file \"" + Absolute(fifo) + "\". Operation not supported"},
        {"device", device,
         "Cannot open file \"" + Absolute(device) + "\". Operation not supported"},
        {"over 512 MiB", big, "Cannot open file \"" + Absolute(big) + "\". File too large"},
        {"not a JPEG", notPhoto, "JPEG error #53"},
        {"truncated in the headers", dir.write("cut.jpg", headerCut), "JPEG error #51"},
        {"12-bit samples", dir.write("12bit.jpg", twelveBit), "JPEG error #15"},
        {"65000 x 65000", dir.write("huge.jpg", huge), "JPEG error #41"},
        {"just over 2^28 pixels", dir.write("over.jpg", overLimit), "JPEG error #41"},
        {"other extension", dir.write("photo.png", photo), "Unknown picture file extension (.png)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LoadError(row.path), row.message);
    }
}

TEST_F(Files, RelativePathIsReportedAbsolute) {
    const fs::path old = fs::current_path();
    // The working folder belongs to the whole process. It is put back before the result is
    // checked, so a failed expectation cannot leave later tests running inside the temporary
    // folder.
    fs::current_path(dir.path());
    const auto error = LoadError(fs::path("obr") / "3" / "0.jpg");
    fs::current_path(old);
    EXPECT_EQ(error, "Cannot open file \"" + (dir.path() / "obr/3/0.jpg").string() +
                         "\". No such file or directory");
}

// A share that went away and came back at the same path leaves the working folder on the dead
// mount: every call there fails (ENOTCONN, ESTALE) and its path cannot be told. The folder is
// entered again by the path last seen, and a file that still fails is named by that path.
TEST_F(Files, AFolderWhoseMountCameBackIsEnteredAgainByItsPath) {
    dir.write("1.jpg", Photo());
    for (const int gone : {ENOTCONN, ESTALE}) {
        SCOPED_TRACE(gone);
        bool dead = false;
        int enterError = 0;
        std::vector<fs::path> entered;
        // The three callbacks take the place of the system: one tells the current folder, one
        // enters a folder and returns an error number or 0, and one opens a file. They share the
        // flag dead by reference, so the test can take the mount away and bring it back between
        // reads.
        WorkingFolder folder({[&] { return dead ? fs::path() : dir.path(); },
                              [&](const fs::path& to) {
                                  entered.push_back(to);
                                  // Entering revives the folder when enterError is 0; with an
                                  // error set, it stays dead. Attempts are recorded in both cases.
                                  dead = dead && enterError != 0;
                                  return enterError;
                              },
                              [&](const fs::path& path, int flags) {
                                  // The failure is limited to relative paths, because those depend
                                  // on the working folder's own dead handle.
                                  if (dead && path.is_relative()) {
                                      errno = gone;
                                      return -1;
                                  }
                                  // Joining with an absolute path yields that absolute path
                                  // unchanged, so this one line serves both kinds of path.
                                  return ::open((dir.path() / path).c_str(), flags);
                              }});
        // This read has to come first, while the folder can still tell its path; that path is what
        // later reads enter again.
        EXPECT_FALSE(ReadPictureFile("1.jpg", nullptr, &folder).empty());
        dead = true;
        // Not back yet.
        enterError = gone;
        try {
            ReadPictureFile("1.jpg", nullptr, &folder);
            ADD_FAILURE() << "read from a dead mount";
        } catch (const PictureError& e) {
            // The reason at the end is left open and printed on failure; what matters here is that
            // the file is named by the full path although the folder can no longer tell where it
            // is.
            EXPECT_TRUE(std::string(e.what()).starts_with("Cannot open file \"" +
                                                          (dir.path() / "1.jpg").string() + "\". "))
                << e.what();
        }
        // Back: entered again once, and read.
        enterError = 0;
        // The first of these two reads revives the folder. The second finds it alive and must not
        // enter it again.
        EXPECT_FALSE(ReadPictureFile("1.jpg", nullptr, &folder).empty());
        EXPECT_FALSE(ReadPictureFile("1.jpg", nullptr, &folder).empty());
        // Two entries in all: the attempt that failed and the one that succeeded. The reads made
        // while the folder was alive add none.
        EXPECT_EQ(entered, (std::vector<fs::path>{dir.path(), dir.path()}));
    }
}

TEST_F(Files, FolderNamesThatAreNotUtf8AreShownDecoded) {
    struct Row {
        const char* name;
        std::string folder;
        const char* filenameEncoding;
        std::string shown;
    };
    // The byte 0xb9 is š in ISO-8859-2 but ą in Windows-1250, so the third row passes only if the
    // environment's encoding is heeded. The byte 0x81 has no meaning alone in UTF-8 and none in
    // Windows-1250, so it is shown as U+FFFD, the bytes ef bf bd. Literals are split because a hex
    // escape would swallow a following letter such as e or b.
    const Row rows[] = {
        {"UTF-8", "Květiny", nullptr, "Květiny"},
        {"Windows-1250",
         "Kv\xec"
         "tiny \x9a"
         "e\xf9",
         nullptr, "Květiny šeů"},
        {"the desktop's file name encoding",
         "\xb9"
         "alv\xec"
         "j",
         "ISO-8859-2,UTF-8", "šalvěj"},
        {"undecodable in it",
         "a\x81"
         "b",
         "UTF-8",
         "a\xef\xbf\xbd"
         "b"},
    };
    // None of these folders is created: the load fails for lack of the file, and the name in its
    // message is what is tested. The variable is removed again after each row, so it does not
    // reach the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No other thread runs in this test's process while the environment changes.
        if (row.filenameEncoding)
            // NOLINTNEXTLINE(concurrency-mt-unsafe)
            ::setenv("G_FILENAME_ENCODING", row.filenameEncoding, 1);
        const auto error = LoadError(dir.path() / row.folder / "0.jpg");
        ::unsetenv("G_FILENAME_ENCODING"); // NOLINT(concurrency-mt-unsafe)
        EXPECT_EQ(error, "Cannot open file \"" + (dir.path() / row.shown / "0.jpg").string() +
                             "\". No such file or directory");
    }
}

TEST_F(Files, UnreadableFileGivesPermissionDenied) {
    const fs::path file = dir.write("locked.jpg", Photo());
    fs::permissions(file, fs::perms::none);
    // Others may pass through the folder, so that the refusal comes from the file itself and not
    // from the folder above it.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // Root reads anything, so the load runs in a child that has dropped to nobody.
    int channel[2];
    // The child writes its message to channel[1] and the parent reads channel[0]. Each closes the
    // end it does not use.
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        // The group goes first, because after giving up root as user the process may no longer
        // change its group. Without root at the start nothing is dropped, and the file's empty
        // permissions already bind its owner.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // Should the load succeed, the word loaded travels to the parent and shows up in the
        // failed comparison. Every way out of the child is _exit, which leaves without unwinding
        // the stack, so the test objects copied by fork are not destroyed twice.
        const std::string message = LoadError(file).value_or("loaded");
        const bool written = ::write(channel[1], message.data(), message.size()) ==
                             static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    // The loop ends when the last write end is closed. The parent has closed its own copy by now;
    // with that still open, read would wait for ever after the child has gone.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 2 means the child could not change user, and 3 that its message was not written
    // whole. In both cases the text received proves nothing, so the test stops here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(message, "Cannot open file \"" + Absolute(file) + "\". Permission denied");
}

TEST_F(Files, ExtensionCaseIsIgnored) {
    for (const char* name : {"A.JPG", "b.Jpeg", "c.jpeg", "d.jPg"}) {
        SCOPED_TRACE(name);
        const JpegPicture picture = JpegPicture::Load(dir.write(name, Photo()));
        EXPECT_EQ(picture.width(), 64);
        EXPECT_EQ(picture.height(), 32);
    }
}

// Camera names: a file asked for as N.jpg is found under another case of its name; the width of
// each fixture tells which entry was read.
TEST(CameraNames, CaseVariantIsReadWhenTheNameIsMissing) {
    struct Case {
        const char* name;
        std::vector<std::string> entries; // written with widths 10, 20, ... in this order
        int width;                        // of the entry read; 0 when the load must fail
    };
    // Capitals sort before small letters in byte order, so of 0.jPG, 0.Jpg and 0.JPG the last
    // comes first. It was written third, hence width 30. With an exact 0.jpg present the order
    // plays no part, and its width 20 is expected.
    const Case cases[] = {
        {"upper case", {"0.JPG"}, 10},
        {"mixed case", {"0.Jpg"}, 10},
        {"exact name wins", {"0.JPG", "0.jpg", "0.Jpg"}, 20},
        {"else first in byte order", {"0.jPG", "0.Jpg", "0.JPG"}, 30},
        {"another file is no variant", {"00.jpg", "0.jpeg", "0.JPG.bak"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the entries of the case before from being taken for
        // variants.
        TempDir dir;
        fs::create_directories(dir.path() / "obr" / "0");
        int width = 10;
        for (const std::string& entry : c.entries) {
            dir.write("obr/0/" + entry, Photo(width, 8));
            width += 10;
        }
        const fs::path asked = dir.path() / "obr" / "0" / "0.jpg";
        if (c.width == 0) {
            EXPECT_EQ(LoadError(asked),
                      "Cannot open file \"" + Absolute(asked) + "\". No such file or directory");
            continue;
        }
        EXPECT_EQ(JpegPicture::Load(asked).width(), c.width);
    }
}

// A variant that cannot be read is reported under the name the quiz asked for.
TEST_F(Files, CaseVariantErrorsNameTheAskedPath) {
    fs::create_directories(dir.path() / "0.JPG");
    const fs::path asked = dir.path() / "0.jpg";
    // The asked path does not exist, so this reason can come only from the folder 0.JPG, while the
    // name in the message stays the asked one.
    EXPECT_EQ(LoadError(asked), "Cannot open file \"" + Absolute(asked) + "\". Is a directory");
}

// A read given up on stops at its next call to the file system, with the message the user sees
// for a file that does not answer; one marked while waiting says so, and how long it has waited.
TEST_F(Files, AnAbandonedReadAsksNothingMore) {
    const fs::path path = dir.write("p.jpg", Photo(48, 40));
    ReadWatch watch;
    // Taken before the call below begins, so the time measured 6 seconds after it is slightly
    // under 6. Asking for at least 5 leaves a second for a slow machine.
    const auto now = ReadWatch::Clock::now();
    EXPECT_EQ(watch.waited(now), ReadWatch::Clock::duration::zero());
    {
        // The wait is counted for as long as this object lives. Outside its scope the watch
        // reports zero, both before and after.
        const ReadWatch::Call call(watch, path);
        EXPECT_GE(watch.waited(now + std::chrono::seconds(6)), std::chrono::seconds(5));
        EXPECT_TRUE(watch.abandon());
    }
    EXPECT_EQ(watch.waited(now + std::chrono::seconds(6)), ReadWatch::Clock::duration::zero());
    // No call is waiting now, so the answer is false. The mark made inside the scope still holds,
    // and the load below is refused because of it.
    EXPECT_FALSE(watch.abandon());
    const std::string notResponding = "Soubor \"" + Absolute(path) + "\" neodpovídá";
    try {
        JpegPicture::Load(path, &watch);
        // Reached only when the load returned normally, since a refusal leaves the block by an
        // exception.
        ADD_FAILURE() << "an abandoned read went on";
    } catch (const PictureError& e) {
        EXPECT_EQ(std::string(e.what()), notResponding);
    }
    EXPECT_EQ(NotRespondingMessage(path), notResponding);
}

TEST_F(Files, LoadReadsTheHeaderOnly) {
    const JpegPicture picture = JpegPicture::Load(dir.write("p.jpg", Photo(48, 40)));
    EXPECT_EQ(picture.state(), JpegPicture::State::HeaderRead);
    EXPECT_EQ(picture.width(), 48);
    EXPECT_EQ(picture.height(), 40);
    EXPECT_FALSE(picture.greyscale());
    // The size is known from the header alone; no pixels exist until something asks for them.
    EXPECT_EQ(picture.decodedImage(), nullptr);
    EXPECT_EQ(picture.decodeCount(), 0);
}

TEST(Decoding, EmptyFileFailsAtFirstDrawOnly) {
    const JpegPicture picture = JpegPicture::FromBytes({});
    // A picture made from no bytes is still a picture: it reports empty but not null, and its
    // fault waits for the first decode.
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.decode(), nullptr);
    EXPECT_EQ(picture.state(), JpegPicture::State::Failed);
    EXPECT_EQ(picture.takeDecodeError(), "JPEG error #42");
    // The failure is remembered. The second decode returns null without trying again, so the count
    // stays at 1, and the message has already been handed out.
    EXPECT_EQ(picture.decode(), nullptr);
    EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
    EXPECT_EQ(picture.decodeCount(), 1);
}

TEST(Decoding, FaultFoundAfterTheHeaderIsReportedOnceAcrossCopies) {
    // Without its quantisation tables the header still reads; decoding cannot start.
    Bytes photo = Photo();
    // A file may carry several table segments, so they are removed until none is found. The search
    // starts afresh each time because a removal shifts the offsets behind it.
    for (std::size_t dqt; (dqt = testing::FindMarker(photo, 0xdb)) != testing::NoMarker;)
        photo = testing::RemoveSegment(photo, dqt);
    const JpegPicture picture = JpegPicture::FromBytes(photo);
    // Copied before anything is decoded, so whatever the two agree on afterwards comes from shared
    // state and not from a copied result.
    const JpegPicture copy = picture;
    EXPECT_EQ(copy.decode(), nullptr);
    EXPECT_EQ(picture.state(), JpegPicture::State::Failed);
    EXPECT_EQ(picture.takeDecodeError(), "JPEG error #52");
    // The message was taken through the other copy, and that used it up for both, so the user is
    // told once however many copies are drawn.
    EXPECT_EQ(copy.takeDecodeError(), std::nullopt);
    EXPECT_EQ(picture.decode(), nullptr);
    EXPECT_EQ(picture.decodeCount(), 1);
}

TEST(Decoding, ColourPictureDecodesOnceAndCopiesShareIt) {
    const JpegPicture picture = JpegPicture::FromBytes(Photo());
    JpegPicture copy = picture;
    EXPECT_TRUE(copy.sharesDataWith(picture));
    const DecodedImage* image = copy.decode();
    ASSERT_NE(image, nullptr);
    // The same address, not merely equal pixels: decoding through one copy serves the other.
    EXPECT_EQ(picture.decode(), image);
    EXPECT_EQ(picture.decodedImage().get(), image);
    EXPECT_EQ(picture.decodeCount(), 1);
    EXPECT_EQ(picture.state(), JpegPicture::State::Decoded);
    EXPECT_EQ(picture.takeDecodeError(), std::nullopt);

    const Shown shown = Show(*image);
    EXPECT_TRUE(Near(shown.at(4, 4), Red));
    EXPECT_TRUE(Near(shown.at(60, 4), Green));
    EXPECT_TRUE(Near(shown.at(4, 28), Blue));
    EXPECT_TRUE(Near(shown.at(60, 28), White));
}

TEST(Decoding, FaultAfterTheRowsKeepsWhatWasDecoded) {
    const JpegPicture picture = JpegPicture::FromBytes(testing::FaultAfterTheRows(Photo()));
    const DecodedImage* image = picture.decode();
    ASSERT_NE(image, nullptr);
    // Failed does not mean there is no image. Here all rows were finished before the fault, so
    // decode returns them together with an error to report, and later calls return the same image.
    EXPECT_EQ(picture.state(), JpegPicture::State::Failed);
    EXPECT_EQ(picture.takeDecodeError(), "JPEG error #35");
    const Shown shown = Show(*image);
    EXPECT_TRUE(Near(shown.at(4, 4), Red));
    EXPECT_TRUE(Near(shown.at(60, 28), White));
    EXPECT_EQ(picture.decode(), image);
    EXPECT_EQ(picture.decodeCount(), 1);
}

TEST(Decoding, DamagedOrShortDataShowsWithoutMessage) {
    const Bytes photo = Photo(64, 64);
    const std::size_t data = testing::ScanDataOffset(photo);
    // Cut a third of the way into the scan: the top rows decode, the rest comes out grey.
    const Bytes cut(photo.begin(),
                    photo.begin() + static_cast<std::ptrdiff_t>(data + (photo.size() - data) / 3));
    Bytes damaged = photo;
    // The first 20 bytes of scan data are spared so that the top left corner still decodes to red,
    // and the bound on i keeps the end marker whole. The values written run from 0 to 254, so no
    // 0xff, which would begin a marker, is put in.
    for (std::size_t i = data + 20; i < data + 80 && i + 2 < damaged.size(); ++i)
        damaged[i] = static_cast<std::uint8_t>(i * 37 % 255);
    // The last two bytes are the end-of-image marker; the picture data before them is complete.
    Bytes noEnd(photo.begin(), photo.end() - 2);

    for (const auto& [name, bytes] :
         {std::pair{"cut in the scan", cut}, {"damaged scan", damaged}, {"no EOI", noEnd}}) {
        SCOPED_TRACE(name);
        const JpegPicture picture = JpegPicture::FromBytes(bytes);
        const DecodedImage* image = picture.decode();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
        EXPECT_EQ(picture.state(), JpegPicture::State::Decoded);
        const Shown shown = Show(*image);
        EXPECT_TRUE(Near(shown.at(4, 4), Red));
        // Blocks that never arrived have all coefficients zero, which decodes to the middle value
        // 128 in each component, hence grey 0x808080 along the bottom.
        if (bytes == cut) {
            EXPECT_TRUE(Near(shown.at(60, 60), 0xff808080, 4));
            EXPECT_TRUE(Near(shown.at(4, 60), 0xff808080, 4));
        }
        if (bytes == noEnd) {
            EXPECT_TRUE(Near(shown.at(60, 60), White));
        }
    }
}

TEST(Decoding, GreyscaleIsQuantisedTo236Levels) {
    const RawImage ramp =
        testing::MakeGrey(256, 16, [](int x, int) { return static_cast<std::uint8_t>(x); });
    const JpegPicture picture =
        JpegPicture::FromBytes(EncodeJpeg(ramp, {100, false, false, false}));
    EXPECT_TRUE(picture.greyscale());
    const DecodedImage* image = picture.decode();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->greyscale);
    ASSERT_EQ(image->palette.size(), 236u);
    const std::uint8_t* p = image->pixels.get();
    int worst = 0;
    for (int x = 0; x < 256; ++x) {
        // A pixel is one byte, an index into the palette and not a grey value. Row 8 starts at 8 *
        // 256 = 2048, and the ramp was made so that column x holds the grey x, which gives the
        // value to compare with.
        const std::uint8_t index = p[8 * 256 + x];
        // Stops the test before an index past the 236 entries is looked up.
        ASSERT_LT(index, 236);
        worst = std::max(worst, std::abs(image->palette[index] - x));
    }
    // Quantisation (a step of about 1.09) and the dither add at most a couple of levels.
    EXPECT_LE(worst, 3);
    const Shown shown = Show(*image);
    const std::uint32_t mid = shown.at(128, 8);
    // Red and blue must be equal, since a palette entry is a single grey level spread over the
    // three channels.
    EXPECT_EQ(mid >> 16 & 0xff, mid & 0xff);
    EXPECT_TRUE(Near(mid, 0xff808080, 3));
}

// The grey values plain libjpeg gives for a greyscale file: default settings, quantised to 236
// levels (its default dither for that is Floyd-Steinberg).
std::vector<std::uint8_t> PlainLibjpegGrey(const Bytes& jpeg) {
    return testing::PlainLibjpeg(jpeg, 8, GreyLevels).samples;
}

// Pixel for pixel what libjpeg's defaults give, on a smooth ramp (where a dither shows most) and
// on noise.
TEST(Decoding, GreyscaleMatchesLibjpegDefaults) {
    struct Case {
        const char* name;
        std::function<std::uint8_t(int, int)> fill;
    };
    // The ramp climbs from 0 to 127, one level for every two pixels. The noise depends on x and y
    // alone, so each run gives the same file; its unsigned product may wrap, and the top byte is
    // taken as the grey.
    const Case cases[] = {
        {"ramp", [](int x, int y) { return static_cast<std::uint8_t>((x + y) / 2); }},
        {"noise",
         [](int x, int y) {
             std::uint32_t v = static_cast<std::uint32_t>(x * 7919 + y * 104729);
             v ^= v >> 13;
             v *= 0x5bd1e995u;
             return static_cast<std::uint8_t>(v >> 24);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg =
            EncodeJpeg(testing::MakeGrey(128, 128, c.fill), {90, false, false, false});
        const std::vector<std::uint8_t> expected = PlainLibjpegGrey(jpeg);
        const JpegPicture picture = JpegPicture::FromBytes(jpeg);
        const DecodedImage* image = picture.decode();
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->greyscale);
        ASSERT_EQ(expected.size(), std::size_t{128 * 128});
        // Both sides are compared as grey values, with the index looked up in the palette, so the
        // order of the palette does not matter. Counting gives one failure in place of up to
        // 16384.
        int differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            differing += image->palette[image->pixels[i]] != expected[i];
        EXPECT_EQ(differing, 0);
    }
}

TEST(Decoding, FourComponentFilesBecomeRgb) {
    // Inks as Adobe stores them, inverted (255 is no ink): left half full cyan only, right half
    // every ink at full.
    RawImage inks{32, 16, PixelLayout::Cmyk, {}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool left = x < 16;
            // In the order cyan, magenta, yellow, black, the left half is 0, 255, 255, 255 and the
            // right half 0, 0, 0, 0.
            for (int v : {0, left ? 255 : 0, left ? 255 : 0, left ? 255 : 0})
                inks.pixels.push_back(static_cast<std::uint8_t>(v));
        }
    }
    const Bytes cmyk = EncodeJpeg(inks, {95, false, false, false});
    const Bytes ycck = EncodeJpeg(inks, {95, false, false, true});
    // The same samples without the Adobe marker are plain amounts: full cyan becomes no cyan.
    const Bytes plain = testing::RemoveSegment(cmyk, testing::FindMarker(cmyk, 0xee));

    struct Row {
        const char* name;
        Bytes bytes;
        std::uint32_t left, right;
    };
    // Full cyan takes away red and leaves green and blue, 0xff00ffff. Read as plain amounts, the
    // left half has no cyan but full black ink, so it turns black, and the right half has no ink
    // at all, so it turns white.
    for (const Row& row : {Row{"Adobe CMYK", cmyk, 0xff00ffff, 0xff000000},
                           Row{"Adobe YCCK", ycck, 0xff00ffff, 0xff000000},
                           Row{"plain CMYK", plain, 0xff000000, 0xffffffff}}) {
        // At full size, and reduced to 13 x 7, converted before the rows are averaged.
        for (const PixelSize size : {PixelSize{}, PixelSize{13, 7}}) {
            SCOPED_TRACE(std::string(row.name) + (size.empty() ? "" : ", reduced"));
            const JpegPicture picture = JpegPicture::FromBytes(row.bytes);
            const DecodedImage* image = picture.decode(nullptr, size);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
            const Shown shown = Show(*image);
            // Samples an eighth of the width in from either side, to stay clear of the middle
            // where the halves meet. A width of 32 gives columns 4 and 27, a width of 13 gives 1
            // and 11.
            const int right = shown.w - 1 - shown.w / 8;
            EXPECT_TRUE(Near(shown.at(shown.w / 8, shown.h / 2), row.left))
                << std::hex << shown.at(shown.w / 8, shown.h / 2);
            EXPECT_TRUE(Near(shown.at(right, shown.h / 2), row.right))
                << std::hex << shown.at(right, shown.h / 2);
        }
    }
}

TEST(Orientation, EachExifOrientationTurnsThePicture) {
    // Stored 64 × 32: red top left, green top right, blue bottom left, white bottom right.
    struct Row {
        int orientation;
        int w, h;
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    // Orientation 6 turns the stored picture a quarter clockwise, so blue from the bottom left
    // comes to the top left and red moves to the top right. From 5 on, width and height change
    // places.
    const Row rows[] = {
        {1, 64, 32, Red, Green, Blue, White}, {2, 64, 32, Green, Red, White, Blue},
        {3, 64, 32, White, Blue, Green, Red}, {4, 64, 32, Blue, White, Red, Green},
        {5, 32, 64, Red, Blue, Green, White}, {6, 32, 64, Blue, Red, White, Green},
        {7, 32, 64, White, Green, Blue, Red}, {8, 32, 64, Green, White, Red, Blue},
    };
    for (const Row& row : rows) {
        // Exif blocks state their own byte order, II for low byte first and MM for high byte
        // first, and both must give the same orientation.
        for (bool little : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "orientation " << row.orientation << (little ? " II" : " MM"));
            const JpegPicture picture = JpegPicture::FromBytes(testing::InsertSegment(
                Photo(), 0xe1, testing::ExifWithOrientation(row.orientation, little)));
            EXPECT_EQ(picture.orientation(), row.orientation);
            EXPECT_EQ(picture.width(), row.w);
            EXPECT_EQ(picture.height(), row.h);
            const Shown shown = Show(*picture.decode());
            // The width is settled before any pixel is read, since it is also the length of a row
            // in the lookup.
            ASSERT_EQ(shown.w, row.w);
            EXPECT_TRUE(Near(shown.at(3, 3), row.topLeft));
            EXPECT_TRUE(Near(shown.at(row.w - 4, 3), row.topRight));
            EXPECT_TRUE(Near(shown.at(3, row.h - 4), row.bottomLeft));
            EXPECT_TRUE(Near(shown.at(row.w - 4, row.h - 4), row.bottomRight));
        }
    }
}

TEST(Orientation, GreyscaleTurnsToo) {
    // One byte a pixel: 40 top left, 100 top right, 160 bottom left, 220 bottom right.
    const RawImage quadrants = testing::MakeGrey(64, 32, [](int x, int y) {
        // The two steps add up: at (40, 20) the value is 40 + 60 + 120 = 220. Each quadrant thus
        // has a level of its own, 60 apart, far more than the tolerance of 4 used below.
        return static_cast<std::uint8_t>(40 + (x >= 32 ? 60 : 0) + (y >= 16 ? 120 : 0));
    });
    const Bytes grey = EncodeJpeg(quadrants, {95, false, false, false});
    auto value = [](std::uint32_t p) { return static_cast<int>(p & 0xff); };
    const JpegPicture picture =
        JpegPicture::FromBytes(testing::InsertSegment(grey, 0xe1, testing::ExifWithOrientation(6)));
    ASSERT_TRUE(picture.greyscale());
    const Shown shown = Show(*picture.decode());
    ASSERT_EQ(shown.w, 32);
    ASSERT_EQ(shown.h, 64);
    // With orientation 6 the stored bottom left, 160, has to appear at the top left, just as in
    // the colour table.
    EXPECT_NEAR(value(shown.at(3, 3)), 160, 4);
    EXPECT_NEAR(value(shown.at(28, 3)), 40, 4);
    EXPECT_NEAR(value(shown.at(3, 60)), 220, 4);
    EXPECT_NEAR(value(shown.at(28, 60)), 100, 4);
}

TEST(Orientation, DamagedOrLaterExifBlocksAreIgnored) {
    const Bytes six = testing::ExifWithOrientation(6);
    // The block is 6 bytes of Exif identifier, 8 of TIFF header, a 2-byte entry count and then
    // entries of 12 bytes. Twenty bytes end inside the first entry, before the orientation is
    // reached.
    Bytes cut(six.begin(), six.begin() + 20);
    Bytes farIfd = six;
    farIfd[10] = 0xff; // IFD offset past the block
    Bytes manyEntries = six;
    manyEntries[14] = 0xff; // the entries run past the block before the tag is seen
    // Bytes 14 and 15 are the entry count, which now claims 65535.
    manyEntries[15] = 0xff;
    // Changes the tag of the second entry from 0x0112 to 0x0113, low byte first, so the walk meets
    // no orientation before it runs out of block.
    manyEntries[28] = 0x13;
    Bytes wrongType = six;
    wrongType[30] = 4; // LONG, where the tag is a SHORT
    Bytes badValue = six;
    // The sum walks to the value of the second entry: identifier 6, header 8, count 2, first entry
    // 12, then 8 bytes of tag, type and length. Orientations go from 1 to 8, so 9 counts as none.
    badValue[6 + 8 + 2 + 12 + 8] = 9;
    Bytes notExif = six;
    // Without its identifier this is an APP1 block of some other kind. It must be passed over
    // without ending the search for the Exif block behind it.
    notExif[0] = 'X';

    struct Row {
        const char* name;
        Bytes bytes;
        int orientation;
    };
    const Bytes photo = Photo();
    const Row rows[] = {
        {"block cut short", testing::InsertSegment(photo, 0xe1, cut), 1},
        {"IFD offset outside", testing::InsertSegment(photo, 0xe1, farIfd), 1},
        {"too many entries", testing::InsertSegment(photo, 0xe1, manyEntries), 1},
        {"orientation of the wrong type", testing::InsertSegment(photo, 0xe1, wrongType), 1},
        {"orientation 9", testing::InsertSegment(photo, 0xe1, badValue), 1},
        {"empty APP1", testing::InsertSegment(photo, 0xe1, {}), 1},
        // InsertSegment puts each new block first, so the block inserted last comes first.
        {"XMP before Exif",
         testing::InsertSegment(testing::InsertSegment(photo, 0xe1, six), 0xe1, notExif), 6},
        {"second Exif ignored",
         testing::InsertSegment(
             testing::InsertSegment(photo, 0xe1, testing::ExifWithOrientation(3)), 0xe1, six),
         6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const JpegPicture picture = JpegPicture::FromBytes(row.bytes);
        EXPECT_EQ(picture.orientation(), row.orientation);
        // Bad metadata costs the orientation and nothing more: the picture still decodes, with no
        // message.
        ASSERT_NE(picture.decode(), nullptr);
        EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
    }
}

TEST(Guards, ScanBombIsRefusedAtLoad) {
    // 190 scans, counted from their headers before any is decoded.
    const Bytes bomb = testing::EncodeManyScans(testing::Quadrants(32, 32));
    try {
        JpegPicture::FromBytes(bomb);
        ADD_FAILURE() << "loaded";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "JPEG error #16");
    }
    // The codec called directly returns the same refusal in its result where FromBytes throws it.
    EXPECT_EQ(DecodeJpeg(bomb.data(), bomb.size()).error, "JPEG error #16");
}

TEST(Guards, ProgressiveFileWithinTheScanLimitDecodes) {
    // A progressive file spreads its picture over several scans, so the scan limit has to leave
    // room for such ordinary files.
    const JpegPicture picture =
        JpegPicture::FromBytes(EncodeJpeg(testing::Quadrants(64, 32), {90, true, true, false}));
    const DecodedImage* image = picture.decode();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
    EXPECT_TRUE(Near(Show(*image).at(60, 28), White));
}

TEST(Guards, MarkerFloodLoadsQuickly) {
    // Thousands of APP1 blocks after the first Exif one; libjpeg would save them in quadratic
    // time if asked to.
    const Bytes photo = Photo();
    // The new file starts with the photo's two-byte start marker. The flood goes in behind it, and
    // the rest of the photo follows at the end.
    Bytes flooded(photo.begin(), photo.begin() + 2);
    auto append = [&flooded](const Bytes& payload) {
        // The length field of a segment counts its own two bytes but not the marker, so a payload
        // of 200 bytes is written with length 202.
        const std::size_t length = payload.size() + 2;
        flooded.push_back(0xff);
        flooded.push_back(0xe1);
        flooded.push_back(static_cast<std::uint8_t>(length >> 8));
        flooded.push_back(static_cast<std::uint8_t>(length));
        flooded.insert(flooded.end(), payload.begin(), payload.end());
    };
    // This block comes first and must win. Every thousandth block of the flood says 3, so a reader
    // that let a later block replace it would show that instead of 8.
    append(testing::ExifWithOrientation(8));
    const Bytes xmp(200, 'x');
    for (int i = 0; i < 20000; ++i)
        append(i % 1000 == 0 ? testing::ExifWithOrientation(3) : xmp);
    flooded.insert(flooded.end(), photo.begin() + 2, photo.end());
    const auto start = std::chrono::steady_clock::now();
    const JpegPicture picture = JpegPicture::FromBytes(flooded);
    ASSERT_NE(picture.decode(), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(picture.orientation(), 8);
    EXPECT_EQ(picture.takeDecodeError(), std::nullopt);
    // A hang guard, not a speed measurement: linear work here takes milliseconds.
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Guards, SizeLimitIsInclusive) {
    Bytes photo = Photo();
    const std::size_t sof = testing::FindMarker(photo, 0xc0);
    // 16384 is the bytes 64, 0, and 16384 * 16384 is exactly 2^28, the largest size still
    // accepted. One more column is refused at load.
    photo[sof + 5] = 16384 >> 8;
    photo[sof + 6] = 0;
    photo[sof + 7] = 16384 >> 8;
    photo[sof + 8] = 0;
    // The decoding budget refuses such a colour file; the pixel limit holds without it.
    const JpegHeader header = ReadJpegHeader(photo.data(), photo.size(), NoBudget);
    EXPECT_EQ(std::uint64_t(header.width) * std::uint64_t(header.height), MaxPixels);
}

TEST(Drawing, NearestNeighbourDropsRowsAndColumns) {
    // Stripes one pixel wide: halving keeps every other one, never a blend.
    const RawImage stripes = testing::MakeRgb(
        8, 8, [](int x, int) -> std::uint32_t { return x % 2 ? 0xffffff : 0x000000; });
    const JpegPicture picture =
        JpegPicture::FromBytes(EncodeJpeg(stripes, {100, false, false, false}));
    const DecodedImage* image = picture.decode();
    ASSERT_NE(image, nullptr);
    std::vector<std::uint32_t> half(4 * 4);
    // The centre of target column i lies at (i + 0.5) * 2 = 2i + 1 in the source, so columns 1, 3,
    // 5 and 7 are taken, and those are the white ones. A blend of neighbours would come out near
    // 0x808080, far outside the tolerance of 40.
    DrawNearest(*image, 4, 4, half.data(), 4);
    for (std::uint32_t p : half)
        EXPECT_TRUE(Near(p, White, 40)) << std::hex << p;
}

} // namespace
} // namespace kvetlor
