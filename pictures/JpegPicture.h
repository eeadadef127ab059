#pragma once

#include "pictures/FitRect.h"
#include "pictures/ImagePool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvetlor {

struct DecodeCost;   // pictures/JpegCodec.h
class ReadWatch;     // pictures/PictureFile.h
class WorkingFolder; // pictures/PictureFile.h

// A decoded JPEG at the size it was decoded for, as stored in the file (the orientation is
// applied when drawing).
// Colour files hold RGB triples; greyscale files hold one index per pixel into palette.
struct DecodedImage {
    int width = 0;
    int height = 0;
    // EXIF orientation, 1 to 8.
    int orientation = 1;
    bool greyscale = false;
    // width * channels() bytes per row, no padding. Rows after a decoding fault are grey.
    PixelBuffer pixels;
    // Greyscale only: the grey value of each index.
    std::vector<std::uint8_t> palette;

    int channels() const { return greyscale ? 1 : 3; }
    std::size_t stride() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels());
    }
    bool transposed() const { return orientation >= 5; }
    int displayWidth() const { return transposed() ? height : width; }
    int displayHeight() const { return transposed() ? width : height; }
};

// Draws image, turned to its orientation, scaled to dw × dh by keeping the nearest source pixel,
// into dst as 0xffRRGGBB words, dstStride words per row.
void DrawNearest(const DecodedImage& image, int dw, int dh, std::uint32_t* dst,
                 std::ptrdiff_t dstStride);

// A rectangle of an image after its orientation, in its pixels, not necessarily whole ones.
struct SourceArea {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Draws area of image, turned to its orientation, scaled to dw × dh by interpolating between the
// four nearest source pixels (bilinear), into dst as DrawNearest does: a small image shown
// enlarged smoothly, without blocks.
void DrawSmooth(const DecodedImage& image, const SourceArea& area, int dw, int dh,
                std::uint32_t* dst, std::ptrdiff_t dstStride);

// A JPEG picture as a cheap value: the file's bytes and header facts, and the decoded image made
// on first use, at the size it is first shown at. Copies share all of it, so a picture is decoded
// at most once and its decoding fault is handed out at most once, whichever copy asks. Another
// size of the same file (resizedFor) shares the bytes and the fault, not the image.
//
// decode() and takeDecodeError() change that shared data, const and without a lock. That is safe
// only under the hand-over rule of PicturePreparer: a picture is decoded by one thread before any
// other thread sees it, or only ever on the UI thread (a box's first paint).
class JpegPicture {
public:
    enum class State { None, HeaderRead, Decoded, Failed };

    // An empty picture: nothing to draw.
    JpegPicture() = default;

    // Reads the file at path (relative to the working directory, through folder when one is
    // given) and its header, marking each call to the file system in watch when one is given.
    // Throws PictureError with the message for the user.
    static JpegPicture Load(const std::filesystem::path& path, ReadWatch* watch = nullptr,
                            WorkingFolder* folder = nullptr);
    // The same for bytes already in memory; an empty vector gives a 0 × 0 picture whose decoding
    // fails, as an empty file does.
    static JpegPicture FromBytes(std::vector<std::uint8_t> bytes);

    // Nothing loaded (a default picture).
    bool isNull() const { return !data_; }
    // 0 × 0: nothing loaded, or an empty file.
    bool empty() const { return width() == 0 || height() == 0; }
    // Display size, after the EXIF orientation.
    int width() const;
    int height() const;
    bool greyscale() const;
    int orientation() const;
    State state() const;
    // What decoding it for shown costs (decode()), from its header; nothing for an empty
    // picture.
    DecodeCost cost(PixelSize shown = {}) const;

    // Decodes on the first call (later calls and copies return the same image, whatever they
    // ask for). Returns null when there is nothing to draw; after a fault, whatever was decoded
    // before it. The pixels come from pool when one is given and go back to it when the last
    // copy lets go. shown is the size it is shown at, in device pixels after the orientation:
    // the image is decoded at that size (DecodeJpeg), at most the file's; empty: full size.
    // Once stop is set decoding ends early, the picture failed (DecodeJpeg).
    const DecodedImage* decode(ImagePool* pool = nullptr, PixelSize shown = {},
                               const std::atomic<bool>* stop = nullptr) const;
    // The size decode(pool, shown) makes the image, after the orientation: shown, no larger
    // than the file's size in either direction.
    PixelSize decodeSizeFor(PixelSize shown) const;
    // A part of the photograph as decode() makes it for shown = whole (DecodeJpegRegion), made
    // from the file's bytes alone, which never change: safe on any thread while the picture is
    // used on others. Null after a fault, once stop is set, or for an empty region. Not counted
    // in decodeCount().
    std::unique_ptr<DecodedImage> decodeRegion(PixelSize whole, PictureRect region,
                                               const std::atomic<bool>* stop = nullptr) const;
    // The same file to be decoded for another size: the bytes, the header, the decode count and
    // the fault (told once for both) shared, nothing decoded yet.
    JpegPicture resizedFor() const;
    // The decoded image without decoding; null before the first decode() or when nothing was
    // decoded.
    std::shared_ptr<const DecodedImage> decodedImage() const;
    // The decoding fault's message, once: later calls, on this picture or any copy, give nothing.
    std::optional<std::string> takeDecodeError() const;
    // How often the decoder ran for this file, at any size.
    int decodeCount() const;
    // The size of the file's bytes it keeps.
    std::size_t byteCount() const;

    // Whether both hold the same loaded file, at whatever size each is decoded.
    bool sharesDataWith(const JpegPicture& other) const;
    // Whether both are the same decode: copies of one picture.
    bool sharesImageWith(const JpegPicture& other) const { return data_ && data_ == other.data_; }

private:
    struct Source;
    struct Data;
    explicit JpegPicture(std::shared_ptr<Data> data)
        : data_(std::move(data)) {}

    std::shared_ptr<Data> data_;
};

} // namespace kvetlor
