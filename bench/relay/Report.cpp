/*
 * Turns the collected benchmark results into Markdown tables and pass/fail targets. PrintReport
 * prints the load line, then calls one section printer for each non-empty kind of result. Each
 * printer writes its own table and hands its target rows to one shared Targets object, which
 * buffers them and counts the failures. The targets table is therefore printed last, after every
 * section, and its count of misses is what PrintReport returns. Most sections measure stelvaned
 * against a str2str run of the same kind; the console and recording sections instead compare each
 * run with its counterpart of the same index and take the median of those ratios.
 */
#include "bench/relay/Report.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {

namespace {

// The value is formatted with the given number of decimals into a 48-byte buffer; snprintf cuts
// longer text at 47 characters rather than overrunning. For example, Fixed(2.3456, 3) gives
// "2.346".
std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A zero or negative yardstick prints a dash instead of dividing, so callers pass 0 to mean there
// is no baseline. For example, Ratio(0.3, 2.0) gives "0.15×".
std::string Ratio(double value, double yardstick) {
    if (yardstick <= 0) return "—";
    return Fixed(value / yardstick, 2) + "×";
}

// Collects target rows while the sections print and counts the failed ones; the rows are held back
// so that the targets table follows every section table.
class Targets {
  public:
    explicit Targets(std::ostream& out) : m_out(out) {}

    // The caller decides whether the target is met. A run that could not be measured is passed as
    // not met, so it is counted as a miss and shown in bold.
    void Check(const std::string& what, bool met, const std::string& figures) {
        if (!met) ++m_missed;
        m_lines += "| " + what + " | " + figures + " | " + (met ? "pass" : "**FAIL**") + " |\n";
    }

    // PrintReport calls this once, after every section, so the buffered rows appear under a single
    // heading.
    int Print() {
        m_out << "\n### Targets\n\n| target | measured | result |\n|---|---|---|\n" << m_lines;
        return m_missed;
    }

  private:
    // The stream is held by reference, so it must outlive this object; in PrintReport both live in
    // the same call.
    std::ostream& m_out;
    std::string m_lines;
    int m_missed = 0;
};

// Linear scan that returns the first run matching both the kind and the display flag, or nullptr
// when none matches. The pointer points into runs and stays valid only while that vector is
// unchanged.
const ScenarioResult* Find(const std::vector<std::pair<RelayConfig, ScenarioResult>>& runs,
                           RelayKind kind, bool display) {
    for (const auto& [relay, result] : runs) {
        if (relay.kind == kind && relay.display == display) return &result;
    }
    return nullptr;
}

// Matches on stream name, relay kind, input mode and display flag (display off by default) and
// returns the first match, or nullptr.
const LatencyRun* FindLatency(const BenchResults& results, const std::string& stream,
                              RelayKind kind, InputMode mode, bool display = false) {
    for (const auto& run : results.latency) {
        if (run.stream == stream && run.relay.kind == kind && run.relay.mode == mode &&
            run.relay.display == display) {
            return &run;
        }
    }
    return nullptr;
}

// A run can fail NothingLost and still show 0.00%: LostFraction caps arrived frames at the number
// sent, so damaged bytes alone, for example, give "0.00% of frames (0 missing, N bytes damaged)".
// With 1000 frames sent and 990 measured, the text reads 1.00%.
std::string LossText(const ScenarioResult& r) {
    if (!r.Measured()) return "not measured";
    if (r.NothingLost()) return "none";
    return Fixed(100 * r.LostFraction(), 2) + "% of frames (" +
           std::to_string(r.received.missingFrames) + " missing, " +
           std::to_string(r.received.damagedBytes) + " bytes damaged)";
}

// One row per latency run. The yardstick is the str2str run with the same stream and input mode
// and the display off, and the ratio column is filled only for stelvaned rows whose yardstick was
// measured.
void PrintLatency(const BenchResults& results, std::ostream& out, Targets& targets) {
    out << "### Latency per frame (source send to sink arrival)\n\n"
        << "| stream | relay | frames | p50 ms | p99 ms | max ms | lost | p99 ratio to str2str |\n"
        << "|---|---|---|---|---|---|---|---|\n";
    for (const auto& run : results.latency) {
        const LatencyRun* yardstick =
            FindLatency(results, run.stream, RelayKind::kStr2Str, run.relay.mode);
        const bool measured = run.result.Measured();
        const bool compared =
            run.relay.kind == RelayKind::kStelvaned && yardstick && yardstick->result.Measured();
        out << "| " << run.stream << " | " << RelayName(run.relay) << " | "
            << (measured ? std::to_string(run.summary.frames) : "—") << " | "
            << (measured ? Fixed(run.summary.p50Ms, 3) : "—") << " | "
            << (measured ? Fixed(run.summary.p99Ms, 3) : "—") << " | "
            << (measured ? Fixed(run.summary.maxMs, 3) : "—") << " | " << LossText(run.result)
            << " | " << (compared ? Ratio(run.summary.p99Ms, yardstick->summary.p99Ms) : "")
            << " |\n";
        // The target is judged only for stelvaned with the display off, and it needs both runs
        // measured. For example, a str2str p99 of 2.0 ms and a stelvaned p99 of 0.25 ms give
        // 0.13×, which passes because 0.25 ≤ 0.30.
        if (run.relay.kind == RelayKind::kStelvaned && !run.relay.display) {
            const bool met =
                measured && compared && run.summary.p99Ms <= 0.15 * yardstick->summary.p99Ms;
            targets.Check(
                "latency p99 ≤ 0.15× str2str, " + run.stream + ", " + RelayName(run.relay), met,
                compared && measured ? Ratio(run.summary.p99Ms, yardstick->summary.p99Ms)
                                     : "not measured");
        }
    }
}

// No targets are judged here. The baseline is str2str's highest lossless rate; if several str2str
// entries exist, the last one wins, and with none the baseline stays 0 so the ratios print a dash.
void PrintRateSteps(const BenchResults& results, std::ostream& out) {
    out << "\n### Highest rate relayed with nothing lost (rate steps, doubling)\n\n"
        << "| relay | highest lossless MB/s | first failing step | ratio to str2str |\n"
        << "|---|---|---|---|\n";
    double yardstick = 0;
    for (const auto& steps : results.rateSteps) {
        if (steps.relay.kind == RelayKind::kStr2Str) yardstick = steps.HighestLosslessMBps();
    }
    for (const auto& steps : results.rateSteps) {
        // An empty string from FirstFailure means no step failed; it is shown as reaching the cap.
        const std::string failure = steps.FirstFailure();
        out << "| " << RelayName(steps.relay) << " | " << Fixed(steps.HighestLosslessMBps(), 0)
            << " | " << (failure.empty() ? "none up to the cap" : failure) << " | "
            << (steps.relay.kind == RelayKind::kStr2Str
                    ? ""
                    : Ratio(steps.HighestLosslessMBps(), yardstick))
            << " |\n";
    }
}

// The baseline is str2str's delivered rate with the display off, and only when that run was
// measured; otherwise it is 0, which blanks the ratio and fails the target through base > 0.
void PrintMaxRate(const BenchResults& results, std::ostream& out, Targets& targets) {
    out << "\n### The source unpaced (as fast as the relay takes it)\n\n"
        << "| relay | offered MB/s | delivered MB/s | lost | delivered ratio to str2str |\n"
        << "|---|---|---|---|---|\n";
    const ScenarioResult* yardstick = Find(results.maxRate, RelayKind::kStr2Str, false);
    const double base = yardstick && yardstick->Measured() ? yardstick->DeliveredMBps() : 0;
    for (const auto& [relay, r] : results.maxRate) {
        out << "| " << RelayName(relay) << " | " << Fixed(r.OfferedMBps(), 1) << " | "
            << Fixed(r.DeliveredMBps(), 1) << " | " << LossText(r) << " | "
            << (relay.kind == RelayKind::kStelvaned ? Ratio(r.DeliveredMBps(), base) : "")
            << " |\n";
        // For example, str2str delivering 40 MB/s and stelvaned delivering 90 MB/s gives 2.25×,
        // which passes if nothing was lost.
        if (relay.kind == RelayKind::kStelvaned && !relay.display) {
            targets.Check("unpaced source: nothing lost and ≥ 2× str2str's MB/s",
                          r.NothingLost() && base > 0 && r.DeliveredMBps() >= 2 * base,
                          LossText(r) + " lost, " + Ratio(r.DeliveredMBps(), base));
        }
    }
}

// The baseline is str2str's CPU seconds per MB with the display off. It becomes 0 when that run is
// absent or had no samples or no bytes, since CpuSecondsPerMB is then empty.
void PrintSteady(const BenchResults& results, std::ostream& out, Targets& targets) {
    out << "\n### Steady 2 MB/s: loss and CPU\n\n"
        << "| relay | delivered MB/s | lost | CPU s per MB | CPU ratio to str2str |\n"
        << "|---|---|---|---|---|\n";
    const ScenarioResult* yardstick = Find(results.steady, RelayKind::kStr2Str, false);
    const double base = yardstick ? yardstick->CpuSecondsPerMB().value_or(0) : 0;
    for (const auto& [relay, r] : results.steady) {
        const auto cpu = r.CpuSecondsPerMB();
        out << "| " << RelayName(relay) << " | " << Fixed(r.DeliveredMBps(), 2) << " | "
            << LossText(r) << " | " << (cpu ? Fixed(*cpu, 4) : "—") << " | "
            << (relay.kind == RelayKind::kStelvaned && cpu ? Ratio(*cpu, base) : "") << " |\n";
        if (relay.kind != RelayKind::kStelvaned) continue;
        // With the display on, stelvaned is judged on loss alone; with it off, it is judged on CPU
        // against str2str.
        if (relay.display) {
            targets.Check("steady 2 MB/s with the hex display on: nothing lost", r.NothingLost(),
                          LossText(r));
        } else {
            targets.Check("CPU s per MB, display off ≤ str2str's", cpu && base > 0 && *cpu <= base,
                          cpu ? Ratio(*cpu, base) : "not measured");
        }
    }
    // What the stream decoder costs: stelvaned with and without it, display off.
    const ScenarioResult* decoding = nullptr;
    const ScenarioResult* plain = nullptr;
    // If several display-off stelvaned runs exist, the last with decode set and the last without
    // it are the ones kept.
    for (const auto& [relay, r] : results.steady) {
        if (relay.kind != RelayKind::kStelvaned || relay.display) continue;
        (relay.decode ? decoding : plain) = &r;
    }
    // The target appears only when both runs exist. For example, 0.010 s/MB without decoding and
    // 0.011 with it gives 1.10×, which passes against the 1.15 limit if the decoding run lost
    // nothing.
    if (decoding && plain) {
        const auto with = decoding->CpuSecondsPerMB();
        const auto without = plain->CpuSecondsPerMB();
        const bool measured = with && without && *without > 0;
        targets.Check(
            "stream decoding adds ≤ 15% CPU per MB at 2 MB/s, nothing lost",
            measured && *with <= 1.15 * *without && decoding->NothingLost(),
            measured ? Ratio(*with, *without) + " of stelvaned without decoding" : "not measured");
    }
}

// The peak values are VmHWM in kB, and a kind missing from the map reads as 0. Dividing by 1024
// gives MB, so 3072 kB shows as 3.0.
void PrintMemory(const BenchResults& results, std::ostream& out, Targets& targets) {
    const auto peak = [&](RelayKind kind) {
        const auto it = results.peakRssKb.find(kind);
        return it == results.peakRssKb.end() ? 0L : it->second;
    };
    const long str2str = peak(RelayKind::kStr2Str);
    const long stelvaned = peak(RelayKind::kStelvaned);
    out << "\n### Peak resident memory (VmHWM, highest over every run)\n\n"
        << "| program | VmHWM MB | ratio to str2str |\n|---|---|---|\n";
    // The two rows are printed when either peak is known, but the target needs both. For example,
    // str2str at 3072 kB and stelvaned at 5120 kB give 1.67×, which passes.
    if (str2str > 0 || stelvaned > 0) {
        out << "| str2str | " << Fixed(str2str / 1024.0, 1) << " | |\n"
            << "| stelvaned | " << Fixed(stelvaned / 1024.0, 1) << " | "
            << Ratio(static_cast<double>(stelvaned), static_cast<double>(str2str)) << " |\n";
        targets.Check("stelvaned peak memory ≤ 2× str2str's",
                      stelvaned > 0 && str2str > 0 && stelvaned <= 2 * str2str,
                      Ratio(static_cast<double>(stelvaned), static_cast<double>(str2str)));
    }
    // This row appears even when the rows above were skipped. A window run with no sample reads 0
    // kB and fails; the limit of 60 MB is 61440 kB.
    if (results.window) {
        const long window = results.window->PeakRssKb().value_or(0);
        out << "| stelvane window, relaying 1 Hz with hex display | " << Fixed(window / 1024.0, 1)
            << " | " << Ratio(static_cast<double>(window), static_cast<double>(str2str)) << " |\n";
        targets.Check("window process peak memory ≤ 60 MB", window > 0 && window <= 60 * 1024,
                      Fixed(window / 1024.0, 1) + " MB, " + LossText(*results.window) + " lost");
    } else {
        out << "\nThe window was not measured: " << results.windowProblem << "\n";
    }
}

// str2str's measured run with as many outputs, or else with the most outputs below (a peer
// that could not run with as many still sets the bar with fewer, in its own favour).
const FanOutRun* FanOutYardstick(const BenchResults& results, int outputs) {
    const FanOutRun* best = nullptr;
    // The comparison is a strict >, so among str2str runs with equal output counts the first one
    // found is kept.
    for (const auto& run : results.fanOut) {
        if (run.relay.kind != RelayKind::kStr2Str || run.stalled || run.outputs > outputs ||
            !run.result.Measured()) {
            continue;
        }
        if (!best || run.outputs > best->outputs) best = &run;
    }
    return best;
}

// Judges every reading output, not just the first, and gives no counts, only whether anything was
// lost.
std::string FanOutLoss(const FanOutRun& run) {
    if (!run.result.Measured()) return "not measured";
    return run.result.EveryOutputLostNothing() ? "none" : "**lost**";
}

// One input to 1, 2 and 4 casters; the latency of the slowest output that reads stands for
// the run, and str2str with as many outputs is the yardstick.
void PrintFanOut(const BenchResults& results, std::ostream& out, Targets& targets) {
    out << "\n### Fan-out: one input to several casters (10 Hz x 5000 B)\n\n"
        << "| outputs | relay | p99 ms per reading output | worst p99 ms | lost | CPU s/MB "
           "| worst p99 ratio to str2str |\n"
        << "|---|---|---|---|---|---|---|\n";
    // Each row picks its own yardstick by output count, and the against text names str2str's count
    // when it had fewer outputs.
    for (const FanOutRun& run : results.fanOut) {
        const FanOutRun* yardstick = FanOutYardstick(results, run.outputs);
        const bool measured = run.result.Measured();
        const bool compared = run.relay.kind == RelayKind::kStelvaned && yardstick && measured;
        const std::string against =
            compared && yardstick->outputs != run.outputs
                ? " (str2str with " + std::to_string(yardstick->outputs) + ")"
                : "";
        // The p99 of each reading output, joined with commas, for example "0.120, 0.135".
        std::string perOutput;
        for (const LatencySummary& summary : run.perOutput) {
            perOutput += (perOutput.empty() ? "" : ", ") + Fixed(summary.p99Ms, 3);
        }
        const auto cpu = run.result.CpuSecondsPerMB();
        out << "| " << run.outputs << (run.stalled ? " (last stalled)" : "") << " | "
            << RelayName(run.relay) << " | " << (measured ? perOutput : "—") << " | "
            << (measured ? Fixed(run.WorstP99Ms(), 3) : "—") << " | " << FanOutLoss(run) << " | "
            << (cpu ? Fixed(*cpu, 4) : "—") << " | "
            << (compared ? Ratio(run.WorstP99Ms(), yardstick->WorstP99Ms()) + against : "")
            << " |\n";
        if (run.relay.kind != RelayKind::kStelvaned) continue;
        const std::string name = std::to_string(run.outputs) + " outputs";
        // A run with its last caster stalled is judged only on the loss of the other outputs, and
        // continue skips its latency and CPU targets.
        if (run.stalled) {
            targets.Check("fan-out: one of 4 casters stalled, the other three lose nothing",
                          measured && run.result.EveryOutputLostNothing(), FanOutLoss(run));
            continue;
        }
        targets.Check("fan-out latency p99 (every output) ≤ 0.15× str2str, " + name,
                      compared && run.WorstP99Ms() <= 0.15 * yardstick->WorstP99Ms(),
                      compared ? Ratio(run.WorstP99Ms(), yardstick->WorstP99Ms()) : "not measured");
        // The CPU target is judged only at 4 outputs. yardCpu is empty when there is no yardstick
        // or it has no CPU samples, and either empty value fails the target.
        if (run.outputs == 4) {
            const auto yardCpu = yardstick ? yardstick->result.CpuSecondsPerMB() : std::nullopt;
            targets.Check("fan-out CPU seconds per MB with 4 outputs ≤ str2str",
                          cpu && yardCpu && *cpu <= *yardCpu,
                          cpu && yardCpu ? Ratio(*cpu, *yardCpu) + against : "not measured");
        }
    }
}

// The median of the figure over the measured runs; empty when none was measured.
template <typename Figure>
std::optional<double> MedianOf(const std::vector<LatencyRun>& runs, Figure figure) {
    // The figure callback returns empty to leave a run out. With an even count, the upper of the
    // two middle values is taken, so {1, 2, 3, 4} gives 3.
    std::vector<double> values;
    for (const LatencyRun& run : runs) {
        if (const std::optional<double> value = figure(run)) values.push_back(*value);
    }
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs that were not measured drop out of the p99 median.
std::optional<double> P99Of(const LatencyRun& run) {
    if (!run.result.Measured()) return std::nullopt;
    return run.summary.p99Ms;
}

// Empty when either CPU sample is missing or no bytes arrived, so such runs drop out of the
// median.
std::optional<double> CpuOf(const LatencyRun& run) {
    return run.result.CpuSecondsPerMB();
}

// The main output over TLS at 2 MB/s: its CPU per MB against stelvaned's plain relay, and its
// latency against str2str's plain one, each the median over the repetitions of the same run.
void PrintTls(const BenchResults& results, std::ostream& out, Targets& targets) {
    // Each group in results.tls must hold at least one run, since front() is read here and below.
    // The count in the header comes from the first group only.
    out << "\n### TLS to the caster at 2 MB/s (a socat TLS front before the sink)\n\n"
        << "Medians over " << (results.tls.empty() ? 0 : results.tls.front().size())
        << " runs of each relay, made in turns; a loss in any run is shown.\n\n"
        << "| relay | lost (worst run) | p50 ms | p99 ms | p99 ratio to str2str | CPU s per MB "
           "| CPU ratio to stelvaned plain | VmHWM MB |\n"
        << "|---|---|---|---|---|---|---|---|\n";
    // A group is identified by its first run's kind and TLS flag, and the first matching group is
    // returned.
    const auto find = [&](RelayKind kind, bool tls) -> const std::vector<LatencyRun>* {
        for (const auto& runs : results.tls) {
            if (runs.front().relay.kind == kind && runs.front().relay.tls == tls) return &runs;
        }
        return nullptr;
    };
    const auto* str2str = find(RelayKind::kStr2Str, false);
    const auto* plain = find(RelayKind::kStelvaned, false);
    // A missing group or an empty median leaves a baseline of 0, which blanks the ratio columns
    // and fails the targets that use them.
    const double str2strP99 = str2str ? MedianOf(*str2str, P99Of).value_or(0) : 0;
    const double plainCpu = plain ? MedianOf(*plain, CpuOf).value_or(0) : 0;
    for (const auto& runs : results.tls) {
        const RelayConfig& relay = runs.front().relay;
        // worst starts at the first run and moves to each later run that lost something, so the
        // loss column shows the last lossy run if any lost anything. peakKb is the highest VmHWM
        // over the runs.
        const LatencyRun* worst = &runs.front();
        long peakKb = 0;
        for (const LatencyRun& run : runs) {
            if (!run.result.NothingLost()) worst = &run;
            peakKb = std::max(peakKb, run.result.PeakRssKb().value_or(0));
        }
        const auto p50 = MedianOf(runs, [](const LatencyRun& run) -> std::optional<double> {
            if (!run.result.Measured()) return std::nullopt;
            return run.summary.p50Ms;
        });
        const auto p99 = MedianOf(runs, P99Of);
        const auto cpu = MedianOf(runs, CpuOf);
        const bool stelvaned = relay.kind == RelayKind::kStelvaned;
        const std::string p99Ratio =
            stelvaned && p99 && str2strP99 > 0 ? Ratio(*p99, str2strP99) : "";
        // The CPU ratio is shown only for TLS rows, measured against the median of stelvaned's
        // plain relay.
        const std::string cpuRatio = relay.tls && cpu && plainCpu > 0 ? Ratio(*cpu, plainCpu) : "";
        out << "| " << RelayName(relay) << " | " << LossText(worst->result) << " | "
            << (p50 ? Fixed(*p50, 3) : "—") << " | " << (p99 ? Fixed(*p99, 3) : "—") << " | "
            << p99Ratio << " | " << (cpu ? Fixed(*cpu, 4) : "—") << " | " << cpuRatio << " | "
            << (peakKb > 0 ? Fixed(peakKb / 1024.0, 1) : "—") << " |\n";
        // Each TLS group is judged on three targets. For example, a plain CPU of 0.010 and a TLS
        // CPU of 0.018 give 1.80×, which passes the 2× limit.
        if (!relay.tls) continue;
        targets.Check("TLS at 2 MB/s: nothing lost", worst->result.NothingLost(),
                      LossText(worst->result));
        targets.Check("TLS at 2 MB/s: CPU s per MB ≤ 2× stelvaned plain",
                      cpu && plainCpu > 0 && *cpu <= 2 * plainCpu,
                      cpuRatio.empty() ? "not measured" : cpuRatio);
        targets.Check("TLS at 2 MB/s: latency p99 ≤ 0.15× str2str plain",
                      p99 && str2strP99 > 0 && *p99 <= 0.15 * str2strP99,
                      p99Ratio.empty() ? "not measured" : p99Ratio);
    }
}

// Empty for a run without a poll record. Refused polls are shown in bold with the last problem,
// and latencies are summarised only when some poll was answered.
std::string PollText(const ScenarioResult& r) {
    if (!r.polls) return "";
    const PollRecord& polls = *r.polls;
    std::string text = std::to_string(polls.answered) + " answered";
    if (polls.refused > 0) {
        text += ", **" + std::to_string(polls.refused) + " not** (" + polls.lastProblem + ")";
    }
    if (!polls.latenciesNs.empty()) {
        const LatencySummary summary = Summarise(polls.latenciesNs);
        text += ", p50 " + Fixed(summary.p50Ms, 2) + " ms, max " + Fixed(summary.maxMs, 2) + " ms";
    }
    return text;
}

// stelvaned at 2 MB/s with its web console on and polled once a second, against the same
// relay with the console off, measured in turns: every run, then the medians and their ratios.
void PrintConsole(const BenchResults& results, std::ostream& out, Targets& targets) {
    out << "\n### Web console polled once a second, at 2 MB/s\n\n"
        << "CPU per MB is the threads' run time to the nanosecond (/proc/PID/task/*/schedstat); "
           "the clock ticks of /proc/PID/stat beside it.\n\n"
        << "| run | relay | lost | p50 ms | p99 ms | CPU ms per MB | ticks: CPU s per MB "
           "| polls of /api/status |\n"
        << "|---|---|---|---|---|---|---|---|\n";
    // The number of repetitions comes from the first group. Rows are printed repetition by
    // repetition, so each run sits beside its counterpart, and a shorter group just leaves its
    // missing repetitions out.
    const std::size_t repeats = results.console.empty() ? 0 : results.console.front().size();
    for (std::size_t rep = 0; rep < repeats; ++rep) {
        for (const auto& runs : results.console) {
            if (rep >= runs.size()) continue;
            const LatencyRun& run = runs[rep];
            const bool measured = run.result.Measured();
            const auto cpu = run.result.CpuSecondsPerMB();
            // The exact figure is from runSeconds and is shown in milliseconds, times 1000; the
            // cpu figure beside it is from cpuSeconds, in seconds.
            const auto exact = run.result.RunSecondsPerMB();
            out << "| " << rep + 1 << " | " << RelayName(run.relay) << " | " << LossText(run.result)
                << " | " << (measured ? Fixed(run.summary.p50Ms, 3) : "—") << " | "
                << (measured ? Fixed(run.summary.p99Ms, 3) : "—") << " | "
                << (exact ? Fixed(1000 * *exact, 3) : "—") << " | " << (cpu ? Fixed(*cpu, 4) : "—")
                << " | " << PollText(run.result) << " |\n";
        }
    }
    const std::vector<LatencyRun>* off = nullptr;
    const std::vector<LatencyRun>* on = nullptr;
    // Groups are sorted by their first run's console flag, and the last group of each kind wins.
    // This reads front(), so every group must be non-empty.
    for (const auto& runs : results.console) (runs.front().relay.console ? on : off) = &runs;
    // Without both an off group and an on group, no medians or targets are printed.
    if (!off || !on) return;
    const auto offP99 = MedianOf(*off, P99Of), onP99 = MedianOf(*on, P99Of);
    const auto exactCpu = [](const LatencyRun& run) { return run.result.RunSecondsPerMB(); };
    const auto offCpu = MedianOf(*off, exactCpu), onCpu = MedianOf(*on, exactCpu);
    // These flags guard both the printed medians and the medians' ratio shown beside each target.
    const bool p99s = offP99 && onP99 && *offP99 > 0;
    const bool cpus = offCpu && onCpu && *offCpu > 0;
    out << "\nMedians over " << repeats << " runs of each: p99 " << (p99s ? Fixed(*offP99, 3) : "—")
        << " ms off, " << (p99s ? Fixed(*onP99, 3) : "—") << " ms on; CPU ms per MB "
        << (cpus ? Fixed(1000 * *offCpu, 3) : "—") << " off, "
        << (cpus ? Fixed(1000 * *onCpu, 3) : "—") << " on.\n";
    // Runs made one after the other share the machine's load, which drifts over minutes: the
    // ratio of each pair (on over the off run just before it) follows the console alone.
    std::vector<double> cpuRatios, p99Ratios;
    // Only indices present in both groups are paired, and a pair missing either figure is skipped,
    // so the two ratio lists may differ in length. For example, off 0.0100 and on 0.0104 give
    // 1.04.
    for (std::size_t i = 0; i < std::min(off->size(), on->size()); ++i) {
        const LatencyRun &a = (*off)[i], &b = (*on)[i];
        const auto ca = a.result.RunSecondsPerMB(), cb = b.result.RunSecondsPerMB();
        if (ca && cb && *ca > 0) cpuRatios.push_back(*cb / *ca);
        if (a.result.Measured() && b.result.Measured() && a.summary.p99Ms > 0) {
            p99Ratios.push_back(b.summary.p99Ms / a.summary.p99Ms);
        }
    }
    // Uses the same upper-middle rule as MedianOf, sorting its own copy of the values.
    const auto median = [](std::vector<double> values) -> std::optional<double> {
        if (values.empty()) return std::nullopt;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto list = [](const std::vector<double>& values) {
        std::string text;
        for (const double v : values) text += (text.empty() ? "" : ", ") + Fixed(v, 2);
        return text;
    };
    const auto cpuPairs = median(cpuRatios), p99Pairs = median(p99Ratios);
    out << "Ratios on / off of each pair: CPU per MB " << list(cpuRatios) << " (median "
        << (cpuPairs ? Fixed(*cpuPairs, 2) : "—") << "); p99 " << list(p99Ratios) << " (median "
        << (p99Pairs ? Fixed(*p99Pairs, 2) : "—") << ").\n";
    // A console-on run with no poll record at all counts as refused.
    bool lost = false, refused = false;
    for (const auto* runs : {off, on}) {
        for (const LatencyRun& run : *runs) {
            lost = lost || !run.result.NothingLost();
            refused = refused || (run.relay.console && !run.result.polls) ||
                      (run.result.polls && run.result.polls->refused > 0);
        }
    }
    // When both occur, the figure reports the data loss rather than the refused poll.
    targets.Check("console polled at 2 MB/s: nothing lost, every poll answered", !lost && !refused,
                  lost      ? "data lost"
                  : refused ? "a poll not answered"
                            : "yes");
    // The target is judged on the median of the pair ratios; the ratio of the two medians is only
    // shown beside it. For example, pairs of 1.02, 1.04 and 1.08 give 1.04, which passes.
    targets.Check("console polled: CPU per MB ≤ 1.05× console off (median of the pairs)",
                  cpuPairs && *cpuPairs <= 1.05,
                  cpuPairs ? Fixed(*cpuPairs, 2) + "× (medians of each: " +
                                 (cpus ? Ratio(*onCpu, *offCpu) : "—") + ")"
                           : "not measured");
    targets.Check("console polled: latency p99 ≤ 1.1× console off (median of the pairs)",
                  p99Pairs && *p99Pairs <= 1.1,
                  p99Pairs ? Fixed(*p99Pairs, 2) + "× (medians of each: " +
                                 (p99s ? Ratio(*onP99, *offP99) : "—") + ")"
                           : "not measured");
}

// stelvaned at 2 MB/s with raw and RINEX recording on, against the same relay without,
// measured in turns: every run, then the medians and the ratios of each pair.
void PrintRecording(const BenchResults& results, std::ostream& out, Targets& targets) {
    out << "\n### Raw and RINEX recording, at 2 MB/s\n\n"
        << "The benchmark's frames carry no MSM: the RINEX recorder scans them and writes no "
           "epoch, so this is the raw files' cost and the RINEX recorder's scanning.\n\n"
        << "| run | relay | lost | p50 ms | p99 ms | CPU ms per MB | ticks: CPU s per MB |\n"
        << "|---|---|---|---|---|---|---|\n";
    const std::size_t repeats = results.recording.empty() ? 0 : results.recording.front().size();
    for (std::size_t rep = 0; rep < repeats; ++rep) {
        for (const auto& runs : results.recording) {
            if (rep >= runs.size()) continue;
            const LatencyRun& run = runs[rep];
            const bool measured = run.result.Measured();
            const auto cpu = run.result.CpuSecondsPerMB();
            const auto exact = run.result.RunSecondsPerMB();
            out << "| " << rep + 1 << " | " << RelayName(run.relay) << " | " << LossText(run.result)
                << " | " << (measured ? Fixed(run.summary.p50Ms, 3) : "—") << " | "
                << (measured ? Fixed(run.summary.p99Ms, 3) : "—") << " | "
                << (exact ? Fixed(1000 * *exact, 3) : "—") << " | " << (cpu ? Fixed(*cpu, 4) : "—")
                << " |\n";
        }
    }
    const std::vector<LatencyRun>* off = nullptr;
    const std::vector<LatencyRun>* on = nullptr;
    // Groups are sorted by their first run's record flag; as in the console section, the last
    // group of each kind wins and groups must be non-empty.
    for (const auto& runs : results.recording) (runs.front().relay.record ? on : off) = &runs;
    if (!off || !on) return;
    std::vector<double> cpuRatios, p99Ratios;
    bool lost = false;
    // Loss is checked only on runs that have a counterpart, so repetitions beyond the shorter
    // group are not judged.
    for (std::size_t i = 0; i < std::min(off->size(), on->size()); ++i) {
        const LatencyRun &a = (*off)[i], &b = (*on)[i];
        const auto ca = a.result.RunSecondsPerMB(), cb = b.result.RunSecondsPerMB();
        if (ca && cb && *ca > 0) cpuRatios.push_back(*cb / *ca);
        if (a.result.Measured() && b.result.Measured() && a.summary.p99Ms > 0) {
            p99Ratios.push_back(b.summary.p99Ms / a.summary.p99Ms);
        }
        lost = lost || !a.result.NothingLost() || !b.result.NothingLost();
    }
    const auto median = [](std::vector<double> values) -> std::optional<double> {
        if (values.empty()) return std::nullopt;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto cpuPairs = median(cpuRatios), p99Pairs = median(p99Ratios);
    out << "\nRatios on / off, median of the pairs: CPU per MB "
        << (cpuPairs ? Fixed(*cpuPairs, 2) : "—") << ", p99 "
        << (p99Pairs ? Fixed(*p99Pairs, 2) : "—") << ".\n";
    targets.Check("recording at 2 MB/s: nothing lost", !lost, lost ? "data lost" : "yes");
    // For example, pair ratios of 1.1, 1.25 and 1.4 give a median of 1.25, which passes the 1.3
    // limit.
    targets.Check("recording: CPU per MB ≤ 1.3× recording off (median of the pairs)",
                  cpuPairs && *cpuPairs <= 1.3,
                  cpuPairs ? Fixed(*cpuPairs, 2) + "×" : "not measured");
    targets.Check("recording: latency p99 ≤ 1.1× recording off (median of the pairs)",
                  p99Pairs && *p99Pairs <= 1.1,
                  p99Pairs ? Fixed(*p99Pairs, 2) + "×" : "not measured");
}

}  // namespace

// The load averages are streamed as they are. Each section runs only when its results are
// non-empty, so the returned count covers only the targets actually judged.
int PrintReport(const BenchOptions& options, const BenchResults& results, std::ostream& out) {
    out << "Load average (1, 5, 15 min): " << results.loadBefore << " before, " << results.loadAfter
        << " after; durations scaled by " << options.scale << ".\n\n";
    Targets targets(out);
    // A section that did not run (--only) prints nothing and judges nothing.
    if (!results.latency.empty()) PrintLatency(results, out, targets);
    if (!results.rateSteps.empty()) PrintRateSteps(results, out);
    if (!results.maxRate.empty()) PrintMaxRate(results, out, targets);
    if (!results.steady.empty()) PrintSteady(results, out, targets);
    if (!results.fanOut.empty()) PrintFanOut(results, out, targets);
    if (!results.tls.empty()) PrintTls(results, out, targets);
    if (!results.console.empty()) PrintConsole(results, out, targets);
    if (!results.recording.empty()) PrintRecording(results, out, targets);
    // Memory is judged against str2str's: without a run of it (--only console) there is no bar.
    if (results.peakRssKb.count(RelayKind::kStr2Str) || results.window) {
        PrintMemory(results, out, targets);
    }
    // The targets table goes last, after every section has made its checks, and the number of
    // missed targets is the return value.
    return targets.Print();
}

}  // namespace bench
