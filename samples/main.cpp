// Writes the sample picture set, or one large photo for the benchmarks.
#include "samples/SampleSet.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

int usage() {
    std::fputs("usage: kvetlor_samples --out <folder>      writes <folder>/obr/{0,2,3}/N.jpg\n"
               "       kvetlor_samples --benchmark-photo <file.jpg>   one 4000x3000 photo\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return usage();
    const std::string_view option = argv[1];
    const std::filesystem::path target = argv[2];
    try {
        if (option == "--out") {
            const auto paths = kvetlor::samples::WriteSampleSet(target);
            std::printf("kvetlor_samples: wrote %zu pictures under %s\n", paths.size(),
                        target.string().c_str());
        } else if (option == "--benchmark-photo") {
            kvetlor::WriteBytes(target, kvetlor::EncodeJpeg(kvetlor::samples::DrawBenchmarkPhoto(),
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
