#include "samples/SampleSet.h"

#include "samples/Plants.h"

#include <array>
#include <future>

namespace kvetlor::samples {

namespace {

// Sizes handed out in catalogue order within each set. Among them are each box's own size
// (335 × 529, 409 × 529, 249 × 238) and one 10 pixels wider than its box but lower.
// clang-format off
constexpr std::array<PictureSize, 12> Sizes0{{
    {1600, 1200}, {1200, 1600}, {300, 200}, {1024, 768}, {335, 529}, {800, 600},
    {2048, 1536}, {600, 800}, {200, 300}, {1280, 960}, {345, 400}, {900, 1200}}};
constexpr std::array<PictureSize, 15> Sizes2{{
    {1200, 1600}, {1600, 1200}, {409, 529}, {640, 480}, {480, 640}, {1024, 1024}, {300, 200},
    {1600, 1067}, {1067, 1600}, {800, 600}, {250, 350}, {1280, 960}, {768, 1024}, {419, 300},
    {1200, 900}}};
constexpr std::array<PictureSize, 3> Sizes3{{{1600, 1200}, {249, 238}, {600, 900}}};
// clang-format on

// The position of item among the items that set flags.
int RankInSet(PictureSet set, int item) {
    int rank = 0;
    for (int i = 0; i < item; ++i)
        rank += HasPicture(set, i) ? 1 : 0;
    return rank;
}

template <std::size_t N> PictureSize Pick(const std::array<PictureSize, N>& sizes, int rank) {
    return sizes[static_cast<std::size_t>(rank) % N];
}

} // namespace

PictureSize SampleSize(PictureSet set, int item) {
    const int rank = RankInSet(set, item);
    switch (set.subject()) {
    case PictureSubject::WholePlant:
        return Pick(Sizes0, rank);
    case PictureSubject::Flowers:
        return Pick(Sizes2, rank);
    case PictureSubject::Detail:
        return Pick(Sizes3, rank);
    }
    return Pick(Sizes0, rank);
}

std::uint64_t SampleSeed(PictureSet set, int item) {
    return 0x4B76746C00000000ULL + static_cast<std::uint64_t>(set.folder()) * 1000 +
           static_cast<std::uint64_t>(item);
}

RawImage DrawSample(PictureSet set, int item) {
    const PictureSize size = SampleSize(set, item);
    return DrawPlant(set, item, size.width, size.height, SampleSeed(set, item)).image;
}

std::vector<std::filesystem::path> WriteSampleSet(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> paths;
    std::vector<std::future<void>> jobs;
    for (const PictureSet set : PictureSets) {
        for (int item = 0; item < ItemCount; ++item) {
            if (!HasPicture(set, item))
                continue;
            const std::filesystem::path path = root / PicturePath(set, item);
            paths.push_back(path);
            // Pictures are independent; drawing them side by side keeps the build step short.
            jobs.push_back(std::async(std::launch::async, [set, item, path] {
                WriteBytes(path, EncodeJpeg(DrawSample(set, item), SampleJpeg));
            }));
        }
    }
    for (auto& job : jobs)
        job.get();
    return paths;
}

RawImage DrawBenchmarkPhoto(int width, int height) {
    return DrawPlant(PictureSet::Set0, 1, width, height, 0x42656E6368ULL).image;
}

} // namespace kvetlor::samples
