#include "pictures/ImagePool.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvetlor {

namespace {

// A smaller image in a larger spare: the pages past what it uses are handed back to the system,
// so an image holds no more memory than its own size, whichever buffer it got. Only whole pages
// inside the buffer are touched; the allocator's bookkeeping lies outside it.
void ReleaseTail(std::uint8_t* data, std::size_t size, std::size_t capacity) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + capacity) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace

// The spare buffers. Buffers in use point here, not at the pool, so they can be released after
// the pool is gone.
struct PixelBuffer::Shelf {
    struct Spare {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t capacity;
    };

    explicit Shelf(std::size_t limit)
        : maxSpare(limit) {
        // Room for one over the limit, so that putting a buffer back never allocates.
        spares.reserve(maxSpare + 1);
    }

    mutable std::mutex mutex;
    std::vector<Spare> spares;
    const std::size_t maxSpare;
    bool open = true;
};

PixelBuffer::PixelBuffer(std::size_t size)
    : data_(std::make_unique_for_overwrite<std::uint8_t[]>(size))
    , size_(size)
    , capacity_(size) {}

PixelBuffer::PixelBuffer(std::unique_ptr<std::uint8_t[]> data, std::size_t size,
                         std::size_t capacity, std::shared_ptr<Shelf> home)
    : data_(std::move(data))
    , size_(size)
    , capacity_(capacity)
    , home_(std::move(home)) {}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::move(other.data_))
    , size_(std::exchange(other.size_, 0))
    , capacity_(std::exchange(other.capacity_, 0))
    , home_(std::move(other.home_)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        giveBack();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        home_ = std::move(other.home_);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    giveBack();
}

void PixelBuffer::giveBack() noexcept {
    // Declared before the lock, so that the memory is freed after it is released: unmapping
    // 36 MB takes long enough to make other threads wait.
    std::unique_ptr<std::uint8_t[]> freed = std::move(data_);
    const std::shared_ptr<Shelf> home = std::move(home_);
    if (!freed || !home)
        return;
    std::lock_guard lock(home->mutex);
    if (!home->open || home->maxSpare == 0)
        return;
    home->spares.push_back({std::move(freed), capacity_});
    if (home->spares.size() > home->maxSpare) {
        const auto smallest =
            std::min_element(home->spares.begin(), home->spares.end(),
                             [](const auto& a, const auto& b) { return a.capacity < b.capacity; });
        freed = std::move(smallest->data);
        *smallest = std::move(home->spares.back());
        home->spares.pop_back();
    }
}

ImagePool::ImagePool(std::size_t maxSpare)
    : shelf_(std::make_shared<PixelBuffer::Shelf>(maxSpare)) {}

ImagePool::~ImagePool() {
    std::vector<PixelBuffer::Shelf::Spare> spares;
    std::lock_guard lock(shelf_->mutex);
    shelf_->open = false;
    spares.swap(shelf_->spares);
}

PixelBuffer ImagePool::acquire(std::size_t size) {
    if (size == 0)
        return PixelBuffer{};
    // Spares too large to serve this size go back to the system, outside the lock: after a
    // question of huge photographs, smaller ones would otherwise never let their memory go.
    std::vector<std::unique_ptr<std::uint8_t[]>> oversized;
    {
        std::lock_guard lock(shelf_->mutex);
        auto& spares = shelf_->spares;
        for (std::size_t i = 0; i < spares.size();) {
            if (spares[i].capacity / 2 > size) {
                oversized.push_back(std::move(spares[i].data));
                spares[i] = std::move(spares.back());
                spares.pop_back();
            } else {
                ++i;
            }
        }
        auto best = spares.end();
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (it->capacity >= size && it->capacity / 2 <= size &&
                (best == spares.end() || it->capacity < best->capacity))
                best = it;
        if (best != spares.end()) {
            ReleaseTail(best->data.get(), size, best->capacity);
            PixelBuffer reused(std::move(best->data), size, best->capacity, shelf_);
            *best = std::move(spares.back());
            spares.pop_back();
            return reused;
        }
    }
    return PixelBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(size), size, size, shelf_);
}

std::size_t ImagePool::spareCount() const {
    std::lock_guard lock(shelf_->mutex);
    return shelf_->spares.size();
}

std::size_t ImagePool::spareBytes() const {
    std::lock_guard lock(shelf_->mutex);
    std::size_t bytes = 0;
    for (const auto& spare : shelf_->spares)
        bytes += spare.capacity;
    return bytes;
}

} // namespace kvetlor
