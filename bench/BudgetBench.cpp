// What the decoding budget saves: time and peak memory of crafted files and of real-size
// photographs, decoded without the budget ("before") and with it ("after"). Each decode runs in
// a child process of its own, so its peak resident memory is its own. Times are also given as
// ratios to a 12 MP baseline photograph decoded in the same run.

#include "Fixtures.h"
#include "pictures/JpegCodec.h"
#include "samples/JpegWriter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvetlor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes an image of the full w × h at quality 90, so unlike Crafted the file's data matches the
// size in its header.
Bytes Photo(int w, int h, bool progressive) {
    JpegWriteOptions options;
    options.quality = 90;
    options.progressive = progressive;
    return EncodeJpeg(testing::PhotoLike(w, h), options);
}

// A tiny file whose header claims w × h pixels, coded in scans scans.
Bytes Crafted(PixelLayout layout, int w, int h, int scans, bool arithmetic) {
    // The coded image is 64 × 64 whatever size is claimed. The grey one is a ramp from 0 to 252
    // (63 * 4), and any layout but Grey and Rgb gives flat CMYK with every sample 100.
    const RawImage small =
        layout == PixelLayout::Grey ? testing::MakeGrey(64, 64, [](int x, int) { return x * 4; })
        : layout == PixelLayout::Rgb
            ? testing::Quadrants(64, 64)
            : RawImage{64, 64, PixelLayout::Cmyk, std::vector<std::uint8_t>(64 * 64 * 4, 100)};
    return testing::Resized(testing::EncodeScanScript(small, scans, arithmetic), w, h);
}

// The file is made by a call rather than stored, so a case left out by a benchmark filter costs no
// encoding.
struct Case {
    const char* name;
    std::function<Bytes()> make;
};

const std::vector<Case>& Cases() {
    // Names must be unique, since they key the file cache and the timings. main() looks up
    // "baseline_12MP" by its text, so renaming that case alone would drop the ratio table.
    static const std::vector<Case> cases{
        {"baseline_12MP", [] { return Photo(4000, 3000, false); }},
        {"photo_100MP_baseline", [] { return Photo(11552, 8672, false); }},
        {"photo_50MP_progressive", [] { return Photo(8192, 6144, true); }},
        {"arith_progressive_16384sq_98scans",
         [] { return Crafted(PixelLayout::Rgb, 16384, 16384, 98, true); }},
        {"arith_progressive_10000sq_100scans",
         [] { return Crafted(PixelLayout::Rgb, 10000, 10000, 100, true); }},
        {"arith_cmyk_16384sq_98scans",
         [] { return Crafted(PixelLayout::Cmyk, 16384, 16384, 98, true); }},
        {"arith_grey_8192sq_64scans",
         [] { return Crafted(PixelLayout::Grey, 8192, 8192, 64, true); }},
        {"huffman_grey_12000sq_64scans",
         [] { return Crafted(PixelLayout::Grey, 12000, 12000, 64, false); }},
        {"huffman_grey_16384sq_64scans",
         [] { return Crafted(PixelLayout::Grey, 16384, 16384, 64, false); }},
        {"baseline_16384sq", [] { return testing::Resized(Photo(512, 512, false), 16384, 16384); }},
        {"photo_200MP_baseline", [] { return Photo(16320, 12240, false); }},
    };
    return cases;
}

// Encodes on first use in the parent, outside the timed part, and hands the same bytes to the
// before and after runs. The files stay resident from then on, so later children start larger,
// which startMB accounts for.
const Bytes& FileOf(const Case& c) {
    static std::map<std::string, Bytes> made;
    auto it = made.find(c.name);
    if (it == made.end())
        it = made.emplace(c.name, c.make()).first;
    return it->second;
}

struct Outcome {
    double seconds = 0;
    double peakMB = 0;
    bool refused = false;
    double workM = 0;
    // Resident at the fork, shared with the parent: the peak's part that is not the decode's.
    double startMB = 0;
};

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100. A
// failed open or parse gives 0.
double residentMB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Decodes in a child process; its exit status says whether the file was refused.
Outcome DecodeInChild(const Bytes& bytes, const DecodeBudget& budget) {
    Outcome o;
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0)
        return o;
    const int pipeIn = fds[0];
    const int pipeOut = fds[1];
    // Started before the fork, so seconds covers the fork, the decode and the child's exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Has to be read before the decode, while the child holds just what it inherited.
        const double startMB = residentMB();
        const DecodeResult result =
            DecodeJpeg(bytes.data(), bytes.size(), DefaultGreyDither, nullptr, budget);
        const double report[2] = {static_cast<double>(result.work) / 1e6, startMB};
        [[maybe_unused]] const auto n = ::write(pipeOut, report, sizeof report);
        ::_exit(result.error == "JPEG error #41" ? 3 : 0);
    }
    ::close(pipeOut);
    // These zeros stand if the child dies before reporting. The parent has closed its own write
    // end by now, so the read then ends instead of blocking forever.
    double report[2] = {0, 0};
    [[maybe_unused]] const auto n = ::read(pipeIn, report, sizeof report);
    o.workM = report[0];
    o.startMB = report[1];
    ::close(pipeIn);
    int status = 0;
    // wait4 gives the usage of this one child; getrusage for children would give the largest of
    // all those waited for so far. Linux counts ru_maxrss in kilobytes, hence the division by
    // 1024.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    o.refused = WIFEXITED(status) && WEXITSTATUS(status) == 3;
    return o;
}

// Filled by BM_Decode and read by main() once the benchmarks have run. An entry holds the seconds
// of the last decode under its name, a later run replacing an earlier one.
std::map<std::string, double>& Medians() {
    static std::map<std::string, double> m;
    return m;
}

void BM_Decode(benchmark::State& state, const Case* c, bool budgeted) {
    const Bytes& bytes = FileOf(*c);
    Outcome o;
    for (auto _ : state) {
        o = DecodeInChild(bytes, budgeted ? FileBudget : NoBudget);
        state.SetIterationTime(o.seconds);
    }
    // Read with NoBudget in both variants, so a file the budget refuses still shows what its
    // header asks for. A header that throws leaves the default cost.
    const DecodeCost cost = [&] {
        try {
            return ReadJpegHeader(bytes.data(), bytes.size(), NoBudget).cost;
        } catch (...) {
            return DecodeCost{};
        }
    }();
    state.counters["peak_MB"] = o.peakMB;
    state.counters["decode_MB"] = o.peakMB - o.startMB;
    state.counters["refused"] = o.refused;
    state.counters["work_M"] = o.workM;
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
    // Millions of bytes here, but units of 1048576 in peak_MB: 104857600 bytes show as 104.9 here
    // and as 100 there.
    state.counters["cost_MB"] = static_cast<double>(cost.peakBytes()) / 1e6;
    state.counters["header_work_M"] = static_cast<double>(cost.work) / 1e6;
    Medians()[std::string(c->name) + (budgeted ? " after" : " before")] = o.seconds;
}

} // namespace
} // namespace kvetlor

int main(int argc, char** argv) {
    using namespace kvetlor;
    // The benchmarks keep the address of c, which stays valid because Cases() returns a static
    // vector that is not changed afterwards.
    for (const Case& c : Cases())
        for (const bool budgeted : {false, true})
            benchmark::RegisterBenchmark(
                (std::string(c.name) + (budgeted ? "/after" : "/before")).c_str(), BM_Decode, &c,
                budgeted)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& m = Medians();
    // Missing when a filter skipped the baseline, and zero when its pipe could not be made; either
    // way there is nothing to divide by.
    const auto base = m.find("baseline_12MP after");
    if (base == m.end() || base->second <= 0)
        return 0;
    std::printf("\nTime against the 12 MP baseline photograph (%.3f s):\n", base->second);
    // The map is sorted by name, so a case's "after" line comes before its "before" line. With a
    // base of 0.2 s, a decode of 0.5 s prints 2.50 x.
    for (const auto& [name, seconds] : m)
        std::printf("  %-48s %7.2f x\n", name.c_str(), seconds / base->second);
    return 0;
}
