#include "pictures/JpegPicture.h"

#include "pictures/JpegCodec.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <string>
#include <utility>

namespace kvetlor {

// The loaded file, shared by every size it is decoded at. Its bytes and header never change.
// faultTold is only touched by takeDecodeError (the thread that paints); decodes of different
// sizes may run on different threads at once, so the count is atomic.
struct JpegPicture::Source {
    std::vector<std::uint8_t> bytes;
    JpegHeader header;
    bool faultTold = false;
    std::atomic<int> decodeCount{0};
};

// Shared by every copy of one picture of one size. The decoded image and the fault are made once,
// by whichever copy is drawn first.
struct JpegPicture::Data {
    std::shared_ptr<Source> source;
    State state = State::HeaderRead;
    std::shared_ptr<const DecodedImage> image;
    std::optional<std::string> error;
};

JpegPicture JpegPicture::FromBytes(std::vector<std::uint8_t> bytes) {
    try {
        auto source = std::make_shared<Source>();
        // An empty file has no header to read; its first decoding reports libjpeg's empty-input
        // error.
        if (!bytes.empty())
            source->header = ReadJpegHeader(bytes.data(), bytes.size());
        source->bytes = std::move(bytes);
        auto data = std::make_shared<Data>();
        data->source = std::move(source);
        return JpegPicture(std::move(data));
    } catch (const std::bad_alloc&) {
        throw PictureError("JPEG error #" + std::to_string(JpegOutOfMemory));
    }
}

JpegPicture JpegPicture::Load(const std::filesystem::path& path, ReadWatch* watch,
                              WorkingFolder* folder) {
    if (!HasJpegExtension(path))
        throw PictureError("Unknown picture file extension (" + path.extension().string() + ")");
    return FromBytes(ReadPictureFile(path, watch, folder));
}

JpegPicture JpegPicture::resizedFor() const {
    if (!data_)
        return {};
    auto data = std::make_shared<Data>();
    data->source = data_->source;
    return JpegPicture(std::move(data));
}

bool JpegPicture::sharesDataWith(const JpegPicture& other) const {
    return data_ && other.data_ && data_->source == other.data_->source;
}

int JpegPicture::width() const {
    if (!data_)
        return 0;
    const JpegHeader& h = data_->source->header;
    return h.orientation >= 5 ? h.height : h.width;
}

int JpegPicture::height() const {
    if (!data_)
        return 0;
    const JpegHeader& h = data_->source->header;
    return h.orientation >= 5 ? h.width : h.height;
}

bool JpegPicture::greyscale() const {
    return data_ && data_->source->header.greyscale;
}

int JpegPicture::orientation() const {
    return data_ ? data_->source->header.orientation : 1;
}

DecodeCost JpegPicture::cost(PixelSize shown) const {
    if (!data_ || data_->source->bytes.empty())
        return {};
    DecodeCost cost = data_->source->header.costFor(shown);
    cost.fileBytes = data_->source->bytes.size();
    return cost;
}

JpegPicture::State JpegPicture::state() const {
    return data_ ? data_->state : State::None;
}

PixelSize JpegPicture::decodeSizeFor(PixelSize shown) const {
    if (shown.empty())
        return {width(), height()};
    return {std::min(shown.width, width()), std::min(shown.height, height())};
}

const DecodedImage* JpegPicture::decode(ImagePool* pool, PixelSize shown,
                                        const std::atomic<bool>* stop) const {
    if (!data_)
        return nullptr;
    Data& d = *data_;
    if (d.state == State::HeaderRead) {
        Source& source = *d.source;
        ++source.decodeCount;
        DecodeResult result = DecodeJpeg(source.bytes.data(), source.bytes.size(),
                                         DefaultGreyDither, pool, FileBudget, shown, stop);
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

std::unique_ptr<DecodedImage> JpegPicture::decodeRegion(PixelSize whole, PictureRect region,
                                                        const std::atomic<bool>* stop) const {
    if (!data_ || data_->source->bytes.empty())
        return nullptr;
    const std::vector<std::uint8_t>& bytes = data_->source->bytes;
    DecodeResult result =
        DecodeJpegRegion(bytes.data(), bytes.size(), whole, region, nullptr, FileBudget, stop);
    return result.error ? nullptr : std::move(result.image);
}

std::shared_ptr<const DecodedImage> JpegPicture::decodedImage() const {
    return data_ ? data_->image : nullptr;
}

std::optional<std::string> JpegPicture::takeDecodeError() const {
    if (!data_)
        return std::nullopt;
    std::optional<std::string> error = std::exchange(data_->error, std::nullopt);
    // The same file decoded at another size finds the same fault: it is told once.
    if (error && std::exchange(data_->source->faultTold, true))
        return std::nullopt;
    return error;
}

int JpegPicture::decodeCount() const {
    return data_ ? data_->source->decodeCount.load() : 0;
}

std::size_t JpegPicture::byteCount() const {
    return data_ ? data_->source->bytes.size() : 0;
}

namespace {

// Every orientation maps the display column X and row Y to a stored offset that is the sum of a
// term in X and a term in Y, so both can be tabled once per draw.
class StoredOffsets {
public:
    explicit StoredOffsets(const DecodedImage& image)
        : orientation_(image.orientation)
        , pixel_(image.channels())
        , stride_(static_cast<std::ptrdiff_t>(image.stride()))
        , w_(image.width)
        , h_(image.height) {}

    std::ptrdiff_t x(std::ptrdiff_t x) const {
        switch (orientation_) {
        case 2:
        case 3:
            return (w_ - 1 - x) * pixel_;
        case 5:
        case 8:
            return x * stride_;
        case 6:
        case 7:
            return (h_ - 1 - x) * stride_;
        default:
            return x * pixel_;
        }
    }
    std::ptrdiff_t y(std::ptrdiff_t y) const {
        switch (orientation_) {
        case 3:
        case 4:
            return (h_ - 1 - y) * stride_;
        case 5:
        case 6:
            return y * pixel_;
        case 7:
        case 8:
            return (w_ - 1 - y) * pixel_;
        default:
            return y * stride_;
        }
    }

private:
    int orientation_;
    std::ptrdiff_t pixel_;
    std::ptrdiff_t stride_;
    std::ptrdiff_t w_;
    std::ptrdiff_t h_;
};

// The grey image's indices as 0xffRRGGBB words.
std::array<std::uint32_t, 256> GreyWords(const DecodedImage& image) {
    std::array<std::uint32_t, 256> greys{};
    for (std::size_t i = 0; i < image.palette.size() && i < greys.size(); ++i) {
        const std::uint32_t v = image.palette[i];
        greys[i] = 0xff000000u | v << 16 | v << 8 | v;
    }
    return greys;
}

// The two neighbouring source pixels of each target pixel along one direction, as offsets, and
// the weight of the second in 256ths: target pixel i of count covers source coordinates from
// start, span wide, of a line of size pixels.
struct Taps {
    std::vector<std::ptrdiff_t> first;
    std::vector<std::ptrdiff_t> second;
    std::vector<std::uint32_t> weight;
};

template <class Offset>
Taps LinearTaps(double start, double span, int count, std::ptrdiff_t size, Offset offset) {
    Taps taps;
    const auto n = static_cast<std::size_t>(count);
    taps.first.resize(n);
    taps.second.resize(n);
    taps.weight.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double centre = start + (static_cast<double>(i) + 0.5) * span / count - 0.5;
        const double at = std::clamp(centre, 0.0, static_cast<double>(size - 1));
        const auto low = static_cast<std::ptrdiff_t>(at);
        taps.first[i] = offset(low);
        taps.second[i] = offset(std::min(low + 1, size - 1));
        taps.weight[i] = static_cast<std::uint32_t>((at - static_cast<double>(low)) * 256.0 + 0.5);
    }
    return taps;
}

} // namespace

void DrawNearest(const DecodedImage& image, int dw, int dh, std::uint32_t* dst,
                 std::ptrdiff_t dstStride) {
    if (dw <= 0 || dh <= 0 || image.width <= 0 || image.height <= 0)
        return;
    const std::ptrdiff_t sw = image.displayWidth();
    const std::ptrdiff_t sh = image.displayHeight();
    const StoredOffsets offsets(image);
    // The source pixel whose centre is nearest to the centre of each target pixel.
    std::vector<std::ptrdiff_t> columns(static_cast<std::size_t>(dw));
    for (std::ptrdiff_t j = 0; j < dw; ++j)
        columns[static_cast<std::size_t>(j)] = offsets.x((2 * j + 1) * sw / (2 * dw));

    const std::uint8_t* base = image.pixels.get();
    const std::array<std::uint32_t, 256> greys =
        image.greyscale ? GreyWords(image) : std::array<std::uint32_t, 256>{};
    for (std::ptrdiff_t i = 0; i < dh; ++i) {
        const std::uint8_t* row = base + offsets.y((2 * i + 1) * sh / (2 * dh));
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

void DrawSmooth(const DecodedImage& image, const SourceArea& area, int dw, int dh,
                std::uint32_t* dst, std::ptrdiff_t dstStride) {
    if (dw <= 0 || dh <= 0 || image.width <= 0 || image.height <= 0)
        return;
    const StoredOffsets offsets(image);
    const Taps columns = LinearTaps(area.x, area.width, dw, image.displayWidth(),
                                    [&](std::ptrdiff_t x) { return offsets.x(x); });
    const Taps rows = LinearTaps(area.y, area.height, dh, image.displayHeight(),
                                 [&](std::ptrdiff_t y) { return offsets.y(y); });
    const std::uint8_t* base = image.pixels.get();
    const std::array<std::uint32_t, 256> greys =
        image.greyscale ? GreyWords(image) : std::array<std::uint32_t, 256>{};
    // A channel of a pixel: its byte, or for grey the level's value.
    const auto sample = [&](const std::uint8_t* p, int shift) -> std::uint32_t {
        return image.greyscale ? greys[*p] & 0xff : p[2 - shift / 8];
    };
    for (std::size_t i = 0; i < rows.first.size(); ++i) {
        const std::uint8_t* top = base + rows.first[i];
        const std::uint8_t* bottom = base + rows.second[i];
        const std::uint32_t wy = rows.weight[i];
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        for (std::size_t j = 0; j < columns.first.size(); ++j) {
            const std::uint32_t wx = columns.weight[j];
            std::uint32_t word = 0xff000000u;
            for (int shift : {0, 8, 16}) {
                const std::uint32_t upper = sample(top + columns.first[j], shift) * (256 - wx) +
                                            sample(top + columns.second[j], shift) * wx;
                const std::uint32_t lower = sample(bottom + columns.first[j], shift) * (256 - wx) +
                                            sample(bottom + columns.second[j], shift) * wx;
                word |= ((upper * (256 - wy) + lower * wy + (1u << 15)) >> 16) << shift;
            }
            out[j] = word;
        }
    }
}

} // namespace kvetlor
