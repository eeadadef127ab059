/*
 * Tests the pool that keeps the memory of released pixel buffers for later requests. A buffer
 * gives its memory back when it is destroyed, so the tests use inner scopes to time the release
 * and then read the spare count and bytes or compare addresses. They cover which spares are
 * reused, kept or freed, buffers that outlive their pool, and use from several threads. The last
 * test runs the JPEG decoder on reused memory.
 */
#include "pictures/ImagePool.h"

#include "Fixtures.h"
#include "pictures/JpegCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace kvetlor {
namespace {

using testing::Bytes;

TEST(ImagePool, ReleasedMemoryIsReusedWhenItFitsWithoutWaste) {
    ImagePool pool;
    const std::uint8_t* first = nullptr;
    {
        const PixelBuffer buffer = pool.acquire(1000);
        ASSERT_TRUE(buffer);
        first = buffer.get();
        EXPECT_EQ(pool.spareCount(), 0u);
    }
    EXPECT_EQ(pool.spareCount(), 1u);
    EXPECT_EQ(pool.spareBytes(), 1000u);

    struct Case {
        const char* name;
        std::size_t size;
        bool reused;
    };
    // The buffer goes back at the end of each pass, so 500 is served from the same 1000 bytes: its
    // size is 500 but its capacity stays 1000. The 499 case comes last, since a request that would
    // use less than half of a spare frees it.
    const Case cases[] = {
        {"same size", 1000, true},
        {"smaller, at most half wasted", 500, true},
        {"larger", 1001, false},
        {"less than half used", 499, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBuffer buffer = pool.acquire(c.size);
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_GE(buffer.capacity(), c.size);
        EXPECT_EQ(buffer.get() == first, c.reused);
    }
    EXPECT_FALSE(pool.acquire(0)) << "nothing to hold";
}

TEST(ImagePool, KeepsOnlyTheLargestSpares) {
    ImagePool pool(2);
    {
        // All three are held at once, so that they are separate blocks and come back together. The
        // two largest stay, 300 + 200 = 500 bytes, although the smallest was neither first nor
        // last to be acquired.
        std::vector<PixelBuffer> held;
        for (std::size_t size : {300, 100, 200})
            held.push_back(pool.acquire(size));
    }
    EXPECT_EQ(pool.spareCount(), 2u);
    EXPECT_EQ(pool.spareBytes(), 500u);

    ImagePool none(0);
    { const PixelBuffer buffer = none.acquire(64); }
    EXPECT_EQ(none.spareCount(), 0u);
}

// Memory kept for huge images goes once only smaller ones are asked for.
TEST(ImagePool, SparesTooLargeForARequestAreFreed) {
    ImagePool pool;
    { const PixelBuffer huge = pool.acquire(1'000'000); }
    { const PixelBuffer near = pool.acquire(600'000); }
    // The request for 600,000 took the spare of 1,000,000, as it uses more than half of it, so the
    // pool still holds that one block. The request for 1000 then frees it and leaves only its own
    // memory.
    EXPECT_EQ(pool.spareBytes(), 1'000'000u) << "one that fits without waste is kept";
    { const PixelBuffer small = pool.acquire(1000); }
    EXPECT_EQ(pool.spareBytes(), 1000u);
}

TEST(ImagePool, BufferMayOutliveItsPoolAndMoveAround) {
    PixelBuffer kept;
    {
        ImagePool pool;
        PixelBuffer buffer = pool.acquire(4096);
        std::memset(buffer.get(), 7, buffer.size());
        kept = std::move(buffer);
        // A moved-from buffer is empty: what is checked here.
        EXPECT_FALSE(buffer); // NOLINT(bugprone-use-after-move)
    }
    // Released after the pool: freed, not kept by anyone (a leak shows under the sanitizers).
    EXPECT_EQ(kept[4095], 7);
    // The assignment releases the old memory when its pool no longer exists. The new buffer is
    // made without a pool.
    kept = PixelBuffer(16);
    EXPECT_EQ(kept.size(), 16u);
}

// Decoders on several threads take and give back buffers at once: no buffer is ever handed to
// two of them, and the pool stays within its bound.
TEST(ImagePool, ThreadsNeverShareABuffer) {
    ImagePool pool(3);
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&pool, &clashes, t] {
            const auto mark = static_cast<std::uint8_t>(t + 1);
            for (int i = 0; i < 300; ++i) {
                // The sizes are 4096, 5120 and 6144. The largest is less than twice the smallest,
                // so a spare can serve any request that it is large enough for, and memory passes
                // between threads often.
                PixelBuffer buffer = pool.acquire(std::size_t{4096} + std::size_t(i % 3) * 1024);
                std::memset(buffer.get(), mark, buffer.size());
                // Gives other threads a chance to run between the write and the check. If one held
                // the same memory, its different mark would show up here.
                std::this_thread::yield();
                if (std::any_of(buffer.get(), buffer.get() + buffer.size(),
                                [mark](std::uint8_t b) { return b != mark; }))
                    ++clashes;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_LE(pool.spareCount(), 3u);
}

TEST(ImagePool, DecodingIntoReusedMemoryGivesTheSamePixels) {
    // Both pictures have the same dimensions, so the second fits the memory of the first. White
    // leftovers would show in the red, green and blue quadrants if the decoder left bytes there
    // unwritten.
    const Bytes white = EncodeJpeg(testing::MakeRgb(96, 64, [](int, int) { return 0xffffffu; }),
                                   {95, false, false, false});
    const Bytes quadrants = EncodeJpeg(testing::Quadrants(96, 64), {95, false, false, false});
    ImagePool pool;
    const std::uint8_t* used = nullptr;
    {
        // The result must go out of scope before the next decode, or its memory would still be in
        // use and could not be handed out again.
        const DecodeResult first = DecodeJpeg(white.data(), white.size(), DefaultGreyDither, &pool);
        ASSERT_TRUE(first.image);
        used = first.image->pixels.get();
    }
    ASSERT_EQ(pool.spareCount(), 1u) << "a released image gives its memory back";
    const DecodeResult reused =
        DecodeJpeg(quadrants.data(), quadrants.size(), DefaultGreyDither, &pool);
    const DecodeResult fresh = DecodeJpeg(quadrants.data(), quadrants.size());
    ASSERT_TRUE(reused.image && fresh.image);
    // Without this check the comparison below could pass on newly allocated memory and prove
    // nothing about reuse.
    EXPECT_EQ(reused.image->pixels.get(), used);
    const std::size_t bytes = fresh.image->stride() * static_cast<std::size_t>(fresh.image->height);
    EXPECT_EQ(std::memcmp(reused.image->pixels.get(), fresh.image->pixels.get(), bytes), 0);
}

} // namespace
} // namespace kvetlor
