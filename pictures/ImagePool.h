#pragma once

#include "quiz/Catalogue.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvetlor {

// The pixel memory of one decoded image. Move-only; when it is destroyed the memory goes back to
// the pool it came from (or is freed when it came from none, or the pool is full or gone).
class PixelBuffer {
public:
    PixelBuffer() = default;
    // Fresh memory of its own, from no pool.
    explicit PixelBuffer(std::size_t size);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer();

    std::uint8_t* get() const { return data_.get(); }
    std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
    explicit operator bool() const { return data_ != nullptr; }
    // The bytes asked for, and the bytes the memory holds (at least as many).
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

private:
    friend class ImagePool;
    struct Shelf;
    PixelBuffer(std::unique_ptr<std::uint8_t[]> data, std::size_t size, std::size_t capacity,
                std::shared_ptr<Shelf> home);
    void giveBack() noexcept;

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::shared_ptr<Shelf> home_;
};

// Keeps the pixel memory of released images for the next decode. A fresh buffer of a 12 MP
// photograph (36 MB) costs the kernel about as much as decoding it: every page is faulted in and
// zero-filled on first write. Reused memory is already mapped, so the decoder only overwrites it.
//
// Bounded: at most maxSpare released buffers are kept, the largest ones, so the memory held
// beyond the images in use is at most maxSpare of the largest images seen; spares more than
// twice the size asked for are freed at that request, so memory held for huge photographs goes
// back to the system once smaller ones follow. Thread-safe: images
// may be decoded and released on any thread; the lock only guards the list of spare buffers.
class ImagePool {
public:
    // One question's worth of photographs.
    static constexpr std::size_t DefaultMaxSpare = PicturesPerQuestion;

    explicit ImagePool(std::size_t maxSpare = DefaultMaxSpare);
    // Spare buffers are freed; buffers still in use are freed when released.
    ~ImagePool();
    ImagePool(const ImagePool&) = delete;
    ImagePool& operator=(const ImagePool&) = delete;

    // A buffer of at least size bytes: the smallest spare one that fits without wasting more than
    // its own size, else fresh memory. Its contents are whatever was there before.
    PixelBuffer acquire(std::size_t size);

    std::size_t spareCount() const;
    std::size_t spareBytes() const;

private:
    std::shared_ptr<PixelBuffer::Shelf> shelf_;
};

} // namespace kvetlor
