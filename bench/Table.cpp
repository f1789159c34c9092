/*
 * Registers cases with Google Benchmark, collects their times as its reporter, and prints them as
 * one Markdown table. Names tie the parts together: `Case` returns the name it registered,
 * `ReportRuns` files times and errors under it, and `Print` looks up the names given in the rows.
 * `Print` therefore belongs after the run; a name without times by then is shown as failed or not
 * run.
 */
#include "Table.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace bench {

std::string TTable::Case(const std::string& name, std::function<void()> body) {
    // A name registered before keeps its first body and the new one is dropped, so several groups
    // can share a reference without running it twice.
    if (std::find(Registered.begin(), Registered.end(), name) != Registered.end()) {
        return name;
    }
    // Wall-clock time is used, so work done on other threads counts too. A repetition lasts at
    // least 0.05 s: a case of 200 ms runs once in it, a case of 1 ms many times.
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
    // False would make the library give up before running a case.
    return true;
}

void TTable::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // The bare name as given to `Case`; the full run name also carries suffixes for the
        // repetitions and the minimum time, and would not match the rows.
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

// Keeps about four digits: 4.5678 becomes 4.568, 45.678 becomes 45.68 and 456.78 becomes 456.8.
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

namespace {

// Takes a copy, because `Print` pairs samples by position and sorting the stored list would break
// that. The list must not be empty. For 3, 1, 2, 10 the middle two are 2 and 3, giving 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// " (least-most)" of the values, each written by `write`.
template <class Write> std::string Range(const std::vector<double>& values, Write write) {
    // Both ends are dereferenced, so the callers pass lists with at least one value.
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return " (" + write(*least) + "-" + write(*most) + ")";
}

} // namespace

void TTable::Print(std::ostream& out) const {
    std::cerr << '\n';
    // One table: the columns of references are shared by all groups, each group's first line
    // saying which of its references stands over which column.
    auto samples = [&](const std::string& name, std::string& text) -> const std::vector<double>* {
        // Times win over an error: the message is shown only when the name has no sample. `text`
        // is left alone when there are samples, and the caller fills it.
        const auto found = TimesMs.find(name);
        if (found == TimesMs.end() || found->second.empty()) {
            const auto error = Errors.find(name);
            text = error != Errors.end() ? "failed: " + error->second : "not run";
            return nullptr;
        }
        return &found->second;
    };
    out << "Median of " << Repetitions
        << " interleaved repetitions per case (of 3 child processes for memory); ratio = ours / "
           "reference; (least-most) where shown, of the repetitions and of one round's "
           "ratios.\n\n";
    out << "| case | ours";
    // One letter per reference column, so `kReferences` may not exceed three.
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
            const bool named = i < group.ReferenceNames.size() && !group.ReferenceNames[i].empty();
            out << " | " << (named ? "ours / " + std::string(letters[i]) : "");
        }
        out << " |\n";
        for (const TRow& row : group.Rows) {
            std::string text;
            const std::vector<double>* ours = samples(row.Ours, text);
            if (ours != nullptr) {
                text = Figure(Median(*ours)) + (group.Spread ? Range(*ours, Figure) : "");
            }
            out << "| " << row.Label << " | " << text;
            // Collected while the reference figures are written, since the ratio columns come
            // after the last of those in the line.
            std::vector<std::string> ratios;
            for (std::size_t i = 0; i < kReferences; ++i) {
                // A row may name fewer references than there are columns. The empty ratio stored
                // here keeps the later cells under their headings.
                if (i >= row.References.size() || row.References[i].empty()) {
                    out << " | ";
                    ratios.emplace_back();
                    continue;
                }
                std::string theirsText;
                const std::vector<double>* theirs = samples(row.References[i], theirsText);
                if (theirs != nullptr) {
                    theirsText =
                        Figure(Median(*theirs)) + (group.Spread ? Range(*theirs, Figure) : "");
                }
                out << " | " << theirsText;
                // Nothing to divide when either side has no samples, and a median of zero, as from
                // a reading that found no figure, would give a meaningless ratio.
                if (ours == nullptr || theirs == nullptr || Median(*ours) <= 0 ||
                    Median(*theirs) <= 0) {
                    ratios.emplace_back("-");
                    continue;
                }
                std::string ratio = Ratio(Median(*ours) / Median(*theirs));
                // Sample r of both lists is taken as the same round, which needs lists of equal
                // length. Ours 10 and 12 against 5 and 4 gives 2 and 3 per round, while the
                // medians give 11 / 4.5, so the cell reads "2.44 (2.00-3.00)".
                if (group.Spread && ours->size() == theirs->size()) {
                    std::vector<double> rounds;
                    for (std::size_t r = 0; r < ours->size(); ++r) {
                        if ((*theirs)[r] > 0) {
                            rounds.push_back((*ours)[r] / (*theirs)[r]);
                        }
                    }
                    if (!rounds.empty()) {
                        ratio += Range(rounds, Ratio);
                    }
                }
                ratios.push_back(ratio);
            }
            for (const std::string& ratio : ratios) {
                out << " | " << ratio;
            }
            out << " |\n";
        }
    }
}

} // namespace bench
