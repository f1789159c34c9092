#include "Table.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace bench {

std::string TTable::Case(const std::string& name, std::function<void()> body) {
    if (std::find(Registered.begin(), Registered.end(), name) != Registered.end()) {
        return name;
    }
    benchmark::RegisterBenchmark(name.c_str(),
                                 [body = std::move(body)](benchmark::State& state) {
                                     for (auto _ : state) {
                                         body();
                                         benchmark::ClobberMemory();
                                     }
                                 })
        ->Repetitions(Repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
    Registered.push_back(name);
    return name;
}

bool TTable::ReportContext(const Context& context) {
    std::cerr << "running " << Registered.size() << " cases x " << Repetitions << " repetitions on "
              << context.cpu_info.num_cpus << " cpus\n";
    return true;
}

void TTable::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const std::string& name = run.run_name.function_name;
        if (run.error_occurred) {
            Errors[name] = run.error_message;
        } else if (run.run_type == Run::RT_Iteration) {
            // The unit is the case's, which is milliseconds for every case here.
            TimesMs[name].push_back(run.GetAdjustedRealTime());
            std::cerr << '.' << std::flush;
        }
    }
}

namespace {

std::string Figure(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.3f" : (ms < 100 ? "%.2f" : "%.1f"), ms);
    return text;
}

std::string Ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio < 1 ? "%.3f" : (ratio < 10 ? "%.2f" : "%.1f"), ratio);
    return text;
}

} // namespace

void TTable::Print(std::ostream& out) const {
    std::cerr << '\n';
    // One table: the columns of references are shared by all groups, each group's first line
    // saying which of its references stands over which column.
    auto median = [&](const std::string& name, std::string& text) {
        const auto found = TimesMs.find(name);
        if (found == TimesMs.end() || found->second.empty()) {
            const auto error = Errors.find(name);
            text = error != Errors.end() ? "failed: " + error->second : "not run";
            return -1.0;
        }
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        const double ms =
            times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
        text = Figure(ms);
        return ms;
    };
    out << "Median of " << Repetitions
        << " interleaved repetitions per case (of 3 child processes for memory); ratio = ours / "
           "reference.\n\n";
    out << "| case | ours";
    const char* const letters[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < kReferences; ++i) {
        out << " | " << letters[i];
    }
    for (std::size_t i = 0; i < kReferences; ++i) {
        out << " | ours / " << letters[i];
    }
    out << " |\n|---|---:";
    for (std::size_t i = 0; i < 2 * kReferences; ++i) {
        out << "|---:";
    }
    out << "|\n";
    for (const TGroup& group : Groups) {
        out << "| **" << group.Title << "** (" << group.Unit << ") | ours";
        for (std::size_t i = 0; i < kReferences; ++i) {
            out << " | " << (i < group.ReferenceNames.size() ? group.ReferenceNames[i] : "");
        }
        for (std::size_t i = 0; i < kReferences; ++i) {
            out << " | "
                << (i < group.ReferenceNames.size() ? "ours / " + std::string(letters[i]) : "");
        }
        out << " |\n";
        for (const TRow& row : group.Rows) {
            std::string text;
            const double ours = median(row.Ours, text);
            out << "| " << row.Label << " | " << text;
            std::vector<std::string> ratios;
            for (std::size_t i = 0; i < kReferences; ++i) {
                std::string theirsText;
                const double theirs =
                    i < row.References.size() ? median(row.References[i], theirsText) : -1.0;
                if (i >= row.References.size()) {
                    theirsText.clear();
                }
                out << " | " << theirsText;
                ratios.push_back(i >= row.References.size()
                                     ? ""
                                     : (ours > 0 && theirs > 0 ? Ratio(ours / theirs) : "-"));
            }
            for (const std::string& ratio : ratios) {
                out << " | " << ratio;
            }
            out << " |\n";
        }
    }
}

} // namespace bench
