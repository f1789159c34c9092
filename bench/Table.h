#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace bench {

// One line of the table: what we measure, beside the references it is judged against, each
// named by its benchmark. A reference may be shared by many rows (one bare copy per area);
// an empty name leaves its column blank.
struct TRow {
    std::string Label;
    std::string Ours;
    std::vector<std::string> References;
};

// Rows that share their references' meaning and their unit, such as "repaint of a
// 1920x1080 area" in milliseconds. The group's first line names its references over their
// columns.
struct TGroup {
    std::string Title;
    std::vector<std::string> ReferenceNames; // at most kReferences
    std::vector<TRow> Rows;
    std::string Unit = "ms";
    // Each figure also with the least and most of its repetitions, and each ratio with the
    // least and most of the ratios within one round of repetitions (with interleaving, a
    // round runs every case once), for rows whose run-to-run spread matters.
    bool Spread = false;
};

// Registers timed cases with Google Benchmark, collects the median of each case's
// repetitions and prints every group as part of one table with the ratios of ours to each
// reference. All cases run in the same process with their repetitions interleaved, so the
// ratios compare runs made under the same conditions. Figures measured some other way (peak
// memory of a child process) are handed in as they are, several samples each.
class TTable : public benchmark::BenchmarkReporter {
public:
    static constexpr std::size_t kReferences = 3;

    explicit TTable(int repetitions) : Repetitions(repetitions) {}

    // Registers the case once; later calls with the same name reuse it. The body is run once
    // per iteration.
    std::string Case(const std::string& name, std::function<void()> body);
    void Add(TGroup group) { Groups.push_back(std::move(group)); }
    // A figure measured outside Google Benchmark, in its group's unit; its median is shown.
    void Measured(const std::string& name, std::vector<double> samples) {
        TimesMs[name] = std::move(samples);
    }

    void Print(std::ostream& out) const;

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

private:
    int Repetitions;
    std::vector<TGroup> Groups;
    std::map<std::string, std::vector<double>> TimesMs; // one per repetition or sample
    std::map<std::string, std::string> Errors;
    std::vector<std::string> Registered;
};

} // namespace bench
