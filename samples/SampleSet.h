#pragma once

#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kvetlor::samples {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size of item's picture in set: landscape and portrait, some larger and some smaller than
// the quiz's boxes, a few exactly their size, as real photographs come.
PictureSize SampleSize(PictureSet set, int item);

// Fixed per item and set, so the set comes out the same on every build.
std::uint64_t SampleSeed(PictureSet set, int item);

inline constexpr JpegWriteOptions SampleJpeg{.quality = 85, .progressive = false};
inline constexpr JpegWriteOptions BenchmarkJpeg{
    .quality = 90, .progressive = false, .subsampleChroma = true};

// Draws item's picture for set at its sample size.
RawImage DrawSample(PictureSet set, int item);

// Writes root/obr/<set>/<item>.jpg for every picture the catalogue flags; returns the paths.
std::vector<std::filesystem::path> WriteSampleSet(const std::filesystem::path& root);

// A large photo-like meadow picture for the benchmarks.
RawImage DrawBenchmarkPhoto(int width = 4000, int height = 3000);

} // namespace kvetlor::samples
