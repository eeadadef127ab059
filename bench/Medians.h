#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace kvetlor {

// The median real time of each benchmark among runs, in seconds, by function name: what the
// ratios printed after a table are made of.
inline void KeepMedians(const std::vector<benchmark::BenchmarkReporter::Run>& runs,
                        std::map<std::string, double>& medians) {
    for (const benchmark::BenchmarkReporter::Run& run : runs)
        if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate &&
            run.aggregate_name == "median")
            medians[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

} // namespace kvetlor
