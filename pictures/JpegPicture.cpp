#include "pictures/JpegPicture.h"

#include "pictures/JpegCodec.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"

#include <array>
#include <new>
#include <string>
#include <utility>

namespace kvetlor {

// Shared by every copy of one loaded picture. The bytes and the header never change; the decoded
// image and the fault are made once, by whichever copy is drawn first.
struct JpegPicture::Data {
    std::vector<std::uint8_t> bytes;
    JpegHeader header;
    State state = State::HeaderRead;
    std::shared_ptr<const DecodedImage> image;
    std::optional<std::string> error;
    int decodeCount = 0;
};

JpegPicture JpegPicture::FromBytes(std::vector<std::uint8_t> bytes) {
    try {
        auto data = std::make_shared<Data>();
        // An empty file has no header to read; its first decoding reports libjpeg's empty-input
        // error.
        if (!bytes.empty())
            data->header = ReadJpegHeader(bytes.data(), bytes.size());
        data->bytes = std::move(bytes);
        return JpegPicture(std::move(data));
    } catch (const std::bad_alloc&) {
        throw PictureError("JPEG error #" + std::to_string(JpegOutOfMemory));
    }
}

JpegPicture JpegPicture::Load(const std::filesystem::path& path, ReadWatch* watch) {
    if (!HasJpegExtension(path))
        throw PictureError("Unknown picture file extension (" + path.extension().string() + ")");
    return FromBytes(ReadPictureFile(path, watch));
}

int JpegPicture::width() const {
    if (!data_)
        return 0;
    const JpegHeader& h = data_->header;
    return h.orientation >= 5 ? h.height : h.width;
}

int JpegPicture::height() const {
    if (!data_)
        return 0;
    const JpegHeader& h = data_->header;
    return h.orientation >= 5 ? h.width : h.height;
}

bool JpegPicture::greyscale() const {
    return data_ && data_->header.greyscale;
}

int JpegPicture::orientation() const {
    return data_ ? data_->header.orientation : 1;
}

DecodeCost JpegPicture::cost() const {
    return data_ ? data_->header.cost : DecodeCost{};
}

JpegPicture::State JpegPicture::state() const {
    return data_ ? data_->state : State::None;
}

const DecodedImage* JpegPicture::decode(ImagePool* pool) const {
    if (!data_)
        return nullptr;
    Data& d = *data_;
    if (d.state == State::HeaderRead) {
        ++d.decodeCount;
        DecodeResult result = DecodeJpeg(d.bytes.data(), d.bytes.size(), DefaultGreyDither, pool);
        try {
            d.image = std::move(result.image);
        } catch (const std::bad_alloc&) {
            // The shared handle's own allocation failed; the image goes with result.
            result.error = "JPEG error #" + std::to_string(JpegOutOfMemory);
        }
        d.error = std::move(result.error);
        d.state = d.error ? State::Failed : State::Decoded;
    }
    return d.image.get();
}

std::shared_ptr<const DecodedImage> JpegPicture::decodedImage() const {
    return data_ ? data_->image : nullptr;
}

std::optional<std::string> JpegPicture::takeDecodeError() const {
    if (!data_)
        return std::nullopt;
    return std::exchange(data_->error, std::nullopt);
}

int JpegPicture::decodeCount() const {
    return data_ ? data_->decodeCount : 0;
}

std::size_t JpegPicture::byteCount() const {
    return data_ ? data_->bytes.size() : 0;
}

void DrawNearest(const DecodedImage& image, int dw, int dh, std::uint32_t* dst,
                 std::ptrdiff_t dstStride) {
    if (dw <= 0 || dh <= 0 || image.width <= 0 || image.height <= 0)
        return;
    const std::ptrdiff_t pixel = image.channels();
    const auto stride = static_cast<std::ptrdiff_t>(image.stride());
    const std::ptrdiff_t w = image.width;
    const std::ptrdiff_t h = image.height;
    const std::ptrdiff_t sw = image.displayWidth();
    const std::ptrdiff_t sh = image.displayHeight();

    // Every orientation maps the display column X and row Y to a stored offset that is the sum
    // of a term in X and a term in Y, so both are tabled once per draw.
    auto xTerm = [&](std::ptrdiff_t x) -> std::ptrdiff_t {
        switch (image.orientation) {
        case 2:
        case 3:
            return (w - 1 - x) * pixel;
        case 5:
        case 8:
            return x * stride;
        case 6:
        case 7:
            return (h - 1 - x) * stride;
        default:
            return x * pixel;
        }
    };
    auto yTerm = [&](std::ptrdiff_t y) -> std::ptrdiff_t {
        switch (image.orientation) {
        case 3:
        case 4:
            return (h - 1 - y) * stride;
        case 5:
        case 6:
            return y * pixel;
        case 7:
        case 8:
            return (w - 1 - y) * pixel;
        default:
            return y * stride;
        }
    };
    // The source pixel whose centre is nearest to the centre of each target pixel.
    std::vector<std::ptrdiff_t> columns(static_cast<std::size_t>(dw));
    for (std::ptrdiff_t j = 0; j < dw; ++j)
        columns[static_cast<std::size_t>(j)] = xTerm((2 * j + 1) * sw / (2 * dw));

    const std::uint8_t* base = image.pixels.get();
    std::array<std::uint32_t, 256> greys{};
    if (image.greyscale) {
        for (std::size_t i = 0; i < image.palette.size() && i < greys.size(); ++i) {
            const std::uint32_t v = image.palette[i];
            greys[i] = 0xff000000u | v << 16 | v << 8 | v;
        }
    }
    for (std::ptrdiff_t i = 0; i < dh; ++i) {
        const std::uint8_t* row = base + yTerm((2 * i + 1) * sh / (2 * dh));
        std::uint32_t* out = dst + i * dstStride;
        if (image.greyscale) {
            for (std::ptrdiff_t j = 0; j < dw; ++j)
                out[j] = greys[row[columns[static_cast<std::size_t>(j)]]];
        } else {
            for (std::ptrdiff_t j = 0; j < dw; ++j) {
                const std::uint8_t* p = row + columns[static_cast<std::size_t>(j)];
                out[j] = 0xff000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            }
        }
    }
}

} // namespace kvetlor
