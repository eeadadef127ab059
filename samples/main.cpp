// Writes the sample picture set, or one large photo for the benchmarks.
#include "samples/SampleSet.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

// Turns the command line into one of two drawing jobs and reports the outcome as the exit status:
// 0 when done, 1 when an exception was caught, 2 when the arguments don't fit. Argument count and
// photo size are checked before any drawing starts.
int usage() {
    std::fputs("usage: kvetlor_samples --out <folder>      writes <folder>/obr/{0,2,3}/N.jpg\n"
               "       kvetlor_samples --benchmark-photo <file.jpg> [WxH]   one photo, 4000x3000 "
               "unless told\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A fourth argument is accepted for the benchmark photo alone, so a size after --out ends in
    // the usage text.
    if (argc != 3 && !(argc == 4 && std::string_view(argv[1]) == "--benchmark-photo"))
        return usage();
    int width = 4000;
    int height = 3000;
    if (argc == 4 &&
        (std::sscanf(argv[3], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0))
        return usage();
    const std::string_view option = argv[1];
    const std::filesystem::path target = argv[2];
    // WriteSampleSet calls get() on its jobs' futures, so an exception from a drawing thread is
    // rethrown here too.
    try {
        if (option == "--out") {
            const auto paths = kvetlor::samples::WriteSampleSet(target);
            std::printf("kvetlor_samples: wrote %zu pictures under %s\n", paths.size(),
                        target.string().c_str());
        } else if (option == "--benchmark-photo") {
            kvetlor::WriteBytes(
                target, kvetlor::EncodeJpeg(kvetlor::samples::DrawBenchmarkPhoto(width, height),
                                            kvetlor::samples::BenchmarkJpeg));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvetlor_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
