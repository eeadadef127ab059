// The check of a chosen folder of 18 plant folders × 20 photographs on the local disk, against
// listing the same folders alone, and the draw of a round's photographs from it. Prints the
// medians' ratios at the end.

#include "Medians.h"
#include "pictures/PhotoFolder.h"
#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>

namespace kvetlor {
namespace {

namespace fs = std::filesystem;

constexpr int PhotosPerPlant = 20;

// A phone's photograph as far as the check sees it: an Exif block of a phone's size (with its
// thumbnail) before the frame, then a grainy image of some hundreds of kilobytes.
std::vector<std::uint8_t> PhoneLikePhoto() {
    RawImage image{1280, 960, PixelLayout::Rgb, {}};
    image.pixels.resize(std::size_t{1280} * 960 * 3);
    std::mt19937 noise(7);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>((i / 3 % 1280) / 6 + noise() % 48);
    std::vector<std::uint8_t> jpeg = EncodeJpeg(image, {90, false, true, false});
    std::vector<std::uint8_t> exif = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    exif.resize(24 * 1024, 0);
    exif[2] = static_cast<std::uint8_t>((exif.size() - 2) >> 8);
    exif[3] = static_cast<std::uint8_t>((exif.size() - 2) & 0xff);
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// The chosen folder, made once for the run and removed at its end.
class PlantTree {
public:
    PlantTree() {
        root_ = fs::temp_directory_path() / ("kvetlor-survey-bench-" + std::to_string(::getpid()));
        const std::vector<std::uint8_t> photo = PhoneLikePhoto();
        for (const std::string_view name : ItemNames)
            for (int i = 0; i < PhotosPerPlant; ++i)
                WriteBytes(root_ / std::string(name) /
                               ("IMG_20260614_1015" + std::to_string(10 + i) + ".jpg"),
                           photo);
    }
    ~PlantTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    PlantTree(const PlantTree&) = delete;
    PlantTree& operator=(const PlantTree&) = delete;

    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

const PlantTree& Tree() {
    static const PlantTree tree;
    return tree;
}

// The names in folder, as the survey lists them.
std::size_t CountNames(const fs::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    std::size_t names = 0;
    while (dir && ::readdir(dir.get()) != nullptr)
        ++names;
    return names;
}

// The baseline: the chosen folder and every plant folder listed, nothing opened.
void BM_ListTree(benchmark::State& state) {
    const fs::path& root = Tree().root();
    for (auto _ : state) {
        std::size_t names = CountNames(root);
        for (const std::string_view name : ItemNames)
            names += CountNames(root / std::string(name));
        benchmark::DoNotOptimize(names);
    }
}

void BM_SurveyFolder(benchmark::State& state) {
    const fs::path& root = Tree().root();
    for (auto _ : state) {
        const FolderSurvey survey = SurveyFolder(root);
        if (survey.layout != FolderSurvey::Layout::PlantFolders || !survey.complete() ||
            survey.album.photographs(0).size() != PhotosPerPlant) {
            state.SkipWithError("the survey did not find every photograph");
            return;
        }
        benchmark::DoNotOptimize(survey);
    }
}

// What the press that ends a round adds to choose the next round's photographs: up to three of
// every plant's twenty.
void BM_DrawRound(benchmark::State& state) {
    const Album album = SurveyFolder(Tree().root()).album;
    std::uint32_t seed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(album.draw(++seed));
}

// Keeps the medians, so that the ratio is printed after the table.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        KeepMedians(runs, medians);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace
} // namespace kvetlor

int main(int argc, char** argv) {
    using namespace kvetlor;
    benchmark::Initialize(&argc, argv);
    Tree();
    for (auto* b : {benchmark::RegisterBenchmark("BM_ListTree", BM_ListTree),
                    benchmark::RegisterBenchmark("BM_SurveyFolder", BM_SurveyFolder),
                    benchmark::RegisterBenchmark("BM_DrawRound", BM_DrawRound)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto list = reporter.medians.find("BM_ListTree");
    const auto survey = reporter.medians.find("BM_SurveyFolder");
    if (list != reporter.medians.end() && survey != reporter.medians.end())
        std::printf("\nMedians (real time): survey of %d plants x %d photographs %.3f ms, listing "
                    "alone %.3f ms, ratio %.1f\n",
                    ItemCount, PhotosPerPlant, survey->second * 1e3, list->second * 1e3,
                    survey->second / list->second);
    if (const auto draw = reporter.medians.find("BM_DrawRound");
        draw != reporter.medians.end() && list != reporter.medians.end())
        std::printf("Drawing a round's photographs: %.1f us, %.4f of one 16.7 ms frame, ratio to "
                    "listing %.3f\n",
                    draw->second * 1e6, draw->second / 0.0167, draw->second / list->second);
    benchmark::Shutdown();
    return 0;
}
