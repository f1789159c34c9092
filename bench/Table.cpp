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

std::string Milliseconds(double ms) {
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
    // One table: a column for every reference any group names, each group's rows filling
    // the columns of their own references; a bold row opens each group.
    std::vector<std::string> columns;
    for (const TGroup& group : Groups) {
        for (const std::string& reference : group.ReferenceNames) {
            if (std::find(columns.begin(), columns.end(), reference) == columns.end()) {
                columns.push_back(reference);
            }
        }
    }
    auto median = [&](const std::string& name, std::string& text) {
        const auto found = TimesMs.find(name);
        if (found == TimesMs.end()) {
            const auto error = Errors.find(name);
            text = error != Errors.end() ? "failed: " + error->second : "not run";
            return -1.0;
        }
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        const double ms =
            times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
        text = Milliseconds(ms);
        return ms;
    };
    out << "Median of " << Repetitions
        << " interleaved repetitions, milliseconds per case; ratio = ours / reference.\n\n";
    out << "| case | ours ms";
    for (const std::string& column : columns) {
        out << " | " << column << " ms";
    }
    for (const std::string& column : columns) {
        out << " | ours / " << column;
    }
    out << " |\n|---|---:";
    for (std::size_t i = 0; i < 2 * columns.size(); ++i) {
        out << "|---:";
    }
    out << "|\n";
    for (const TGroup& group : Groups) {
        out << "| **" << group.Title << "** |";
        for (std::size_t i = 0; i < 1 + 2 * columns.size(); ++i) {
            out << " |";
        }
        out << '\n';
        for (const TRow& row : group.Rows) {
            std::string text;
            const double ours = median(row.Ours, text);
            std::vector<std::string> times(columns.size());
            std::vector<std::string> ratios(columns.size());
            for (std::size_t i = 0; i < row.References.size(); ++i) {
                const std::size_t column = static_cast<std::size_t>(
                    std::find(columns.begin(), columns.end(), group.ReferenceNames[i]) -
                    columns.begin());
                const double theirs = median(row.References[i], times[column]);
                ratios[column] = ours > 0 && theirs > 0 ? Ratio(ours / theirs) : "-";
            }
            out << "| " << row.Label << " | " << text;
            for (const std::string& time : times) {
                out << " | " << time;
            }
            for (const std::string& ratio : ratios) {
                out << " | " << ratio;
            }
            out << " |\n";
        }
    }
}

} // namespace bench
