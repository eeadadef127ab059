// libFuzzer over the picture path without Qt: bytes to a picture, its header, the deferred
// decoding, the orientation and the fit into the boxes the quiz draws into.
#include "pictures/FitRect.h"
#include "pictures/JpegCodec.h"
#include "pictures/JpegPicture.h"
#include "pictures/PictureError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using kvetlor::JpegPicture;

// An invariant of ours failed: stop here so that libFuzzer keeps the input.
void check(bool condition) {
    if (!condition)
        std::abort();
}

// A picture as large as the guards allow takes most of a second and close to 1 GB to decode, and
// mutated frame headers ask for such sizes often; the fuzzer decodes only up to this size (the
// headers of larger ones are still read).
constexpr std::int64_t MaxDecodedPixels = std::int64_t{1} << 22;

struct Box {
    int w;
    int h;
};
// The quiz's picture boxes, a maximised view, and degenerate boxes.
constexpr std::array<Box, 5> Boxes{{{335, 529}, {500, 300}, {1920, 1040}, {1, 1}, {0, 7}}};

void drawInto(const kvetlor::DecodedImage& image, const Box& box) {
    const kvetlor::PictureRect r =
        kvetlor::FitRect(image.displayWidth(), image.displayHeight(), box.w, box.h);
    check(r.w >= 0 && r.h >= 0);
    // Pictures are only shrunk, never enlarged, and stay inside a box they overflowed.
    check(r.w <= image.displayWidth() && r.h <= image.displayHeight());
    if (image.displayWidth() > box.w || image.displayHeight() > box.h)
        check(r.x >= 0 && r.y >= 0 && r.x + r.w <= box.w && r.y + r.h <= box.h);
    if (r.w == 0 || r.h == 0)
        return;
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(r.w) *
                                      static_cast<std::size_t>(r.h));
    kvetlor::DrawNearest(image, r.w, r.h, canvas.data(), r.w);
}

void exercise(const JpegPicture& picture) {
    check(picture.width() >= 0 && picture.height() >= 0);
    check(picture.orientation() >= 1 && picture.orientation() <= 8);
    if (std::int64_t{picture.width()} * picture.height() > MaxDecodedPixels)
        return;

    // Decode through a copy: the original must see the same image and the fault only once.
    const JpegPicture copy = picture;
    const kvetlor::DecodedImage* image = copy.decode();
    check(picture.decode() == image);
    check(picture.decodeCount() == 1);
    const bool failed = picture.state() == JpegPicture::State::Failed;
    check(failed || picture.state() == JpegPicture::State::Decoded);
    const std::optional<std::string> error = picture.takeDecodeError();
    check(error.has_value() == failed);
    check(!copy.takeDecodeError());
    // A file whose scans overran the budget was stopped before its image was allocated.
    if (error == "JPEG error #41")
        check(image == nullptr);
    if (!image)
        return;
    // The header's cost was the image's true size.
    check(image->stride() * static_cast<std::uint64_t>(image->height) == picture.cost().imageBytes);

    // Once decoded, the image's size is the picture's size.
    check(image->displayWidth() == picture.width() && image->displayHeight() == picture.height());
    check(image->orientation == picture.orientation());
    check(image->greyscale == picture.greyscale());
    if (image->greyscale)
        check(!image->palette.empty() && image->palette.size() <= 256);
    for (const Box& box : Boxes)
        drawInto(*image, box);

    // The same file decoded for the first box, as the quiz decodes it: the image is the size
    // asked for and never larger than the file, whatever fault the full size met.
    const kvetlor::PictureRect fitted =
        kvetlor::FitRect(picture.width(), picture.height(), Boxes[0].w, Boxes[0].h);
    const kvetlor::PixelSize shown{fitted.w, fitted.h};
    if (shown.empty())
        return;
    const JpegPicture small = picture.resizedFor();
    const kvetlor::PixelSize expected = small.decodeSizeFor(shown);
    check(expected.width <= picture.width() && expected.height <= picture.height());
    if (const kvetlor::DecodedImage* reduced = small.decode(nullptr, shown))
        check(reduced->displayWidth() == expected.width &&
              reduced->displayHeight() == expected.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The Exif reader also sees the raw bytes, so it is searched without a JPEG around it.
    const int orientation = kvetlor::ExifOrientation(data, size);
    check(orientation >= 1 && orientation <= 8);

    // A readable header loads only when what its smallest decode would cost fits the file
    // budget, since a picture is decoded at the size it is shown; the later scans may still
    // refuse it.
    std::optional<kvetlor::JpegHeader> header;
    try {
        header = kvetlor::ReadJpegHeader(data, size, kvetlor::NoBudget);
    } catch (const kvetlor::PictureError&) {
    }
    const bool fits = header && kvetlor::FitsBudget(header->costFor({1, 1}), kvetlor::FileBudget);

    JpegPicture picture;
    try {
        picture = JpegPicture::FromBytes(std::vector<std::uint8_t>(data, data + size));
    } catch (const kvetlor::PictureError& e) {
        // Refused at load, as the quiz reports it: nothing more to exercise. A readable header
        // is refused only for what decoding it would cost, which the later scans and the work
        // per byte of the file add to, or for more scans than any photograph has.
        if (header) {
            const std::string what = e.what();
            check(what == "JPEG error #41" || what == "JPEG error #16");
        }
        return 0;
    }
    check(size == 0 || fits);
    exercise(picture);
    return 0;
}
