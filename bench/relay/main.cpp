// stelvane-relay-bench: measures stelvaned (and the stelvane window's memory) against str2str
// on loopback, and stelvaned with its web console polled against the console off; prints the
// figures with their ratios and the targets met or missed.
//   stelvane-relay-bench --stelvaned PATH [--window PATH] [--str2str PATH] [--scale F]
//                        [--max-step-mbps N] [--no-window] [--keep] [--only SECTION]
//                        [--repeat N]
// Exit status: 0 when every target was met, 1 when one was missed, 2 for a usage error.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/relay/BenchPlan.h"
#include "bench/relay/Report.h"
#include "bench/relay/StampedFrame.h"

namespace {

// The help text, printed after a problem on stderr by Usage and alone on stdout for --help; the
// --only list here must match the names checked below.
constexpr const char* kUsage =
    "usage: stelvane-relay-bench --stelvaned PATH [--window PATH] [--str2str PATH]\n"
    "                            [--scale F] [--max-step-mbps N] [--no-window] [--keep]\n"
    "                            [--only SECTION] [--repeat N]\n"
    "  --scale F          multiplies every measured duration (default 1: a few minutes)\n"
    "  --repeat N         runs latency and steady N times each, in turns; the median stands\n"
    "  --max-step-mbps N  highest rate of the doubling rate steps (default 256)\n"
    "  --no-window        skips the window's memory run (needs Xvfb and xdotool)\n"
    "  --keep             keeps the scratch folder with the relays' logs\n"
    "  --only SECTION     runs one section: latency, steps, unpaced, steady, fanout, tls,\n"
    "                     console, recording or window\n";

// Returns 2, the usage-error exit status, so every caller can write `return Usage(...)` straight
// from main.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "stelvane-relay-bench: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Accepts only text that strtod reads to its end and that gives a value above zero: "1.5" passes,
// while "1.5x", "0" and "-2" fail. The value is written even when it fails.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::BenchOptions options;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches none of the branches and ends as
        // "unexpected argument": a lone "--scale" gives "unexpected argument '--scale'".
        const bool hasValue = i + 1 < argc;
        if (arg == "--stelvaned" && hasValue) {
            options.programs.stelvaned = argv[++i];
        } else if (arg == "--window" && hasValue) {
            options.programs.window = argv[++i];
        } else if (arg == "--str2str" && hasValue) {
            options.programs.str2str = argv[++i];
        } else if (arg == "--scale" && hasValue) {
            if (!ParseNumber(argv[++i], options.scale)) return Usage("--scale needs a number > 0");
        } else if (arg == "--max-step-mbps" && hasValue) {
            if (!ParseNumber(argv[++i], options.maxStepMBps)) {
                return Usage("--max-step-mbps needs a number > 0");
            }
        } else if (arg == "--repeat" && hasValue) {
            double repeat = 0;
            // A whole number is one that survives the int cast unchanged: "3" passes, while "2.5"
            // fails because it casts to 2.
            if (!ParseNumber(argv[++i], repeat) || repeat != static_cast<int>(repeat)) {
                return Usage("--repeat needs a whole number > 0");
            }
            options.repeat = static_cast<int>(repeat);
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
            if (options.only != "latency" && options.only != "steps" && options.only != "unpaced" &&
                options.only != "steady" && options.only != "fanout" && options.only != "tls" &&
                options.only != "console" && options.only != "recording" &&
                options.only != "window") {
                return Usage(
                    "--only takes latency, steps, unpaced, steady, fanout, tls, console, recording "
                    "or window");
            }
        } else if (arg == "--no-window") {
            options.measureWindow = false;
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return Usage("unexpected argument '" + arg + "'");
        }
    }
    if (options.programs.stelvaned.empty()) return Usage("--stelvaned PATH is needed");
    // The window path is needed only when the window run would take place, that is with the window
    // measured and either all sections or only "window" chosen; "--only latency" with no --window
    // passes.
    if (options.measureWindow && options.programs.window.empty() &&
        (options.only.empty() || options.only == "window")) {
        return Usage("--window PATH is needed (or --no-window)");
    }
    // Checked before the scratch folder is made, so nothing is left behind; this gives status 1,
    // not the usage status 2.
    if (!bench::StampedFramesAreValidRtcm3()) {
        std::fprintf(stderr, "stelvane-relay-bench: the stamped frames fail the RTCM 3 check\n");
        return 1;
    }
    // A relay that goes away mid-send must end one run, not the benchmark.
    ::signal(SIGPIPE, SIG_IGN);

    // mkdtemp rewrites the XXXXXX in place, so the array must be writable and afterwards holds the
    // real folder name that is used below.
    char scratch[] = "/tmp/stelvane-relay-bench.XXXXXX";
    if (!::mkdtemp(scratch))
        return Usage(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    options.scratchRoot = scratch;

    // Progress goes to stderr, so stdout carries only the report.
    const bench::BenchResults results = bench::RunBench(options, std::cerr);
    // Any missed target makes the exit status 1 further down.
    const int missed = bench::PrintReport(options, results, std::cout);
    if (keep) {
        std::cerr << "scratch folder kept: " << scratch << "\n";
    } else {
        std::error_code ec;
        // With the error_code overload, a folder that cannot be removed is ignored instead of
        // throwing, and the exit status still follows the report.
        std::filesystem::remove_all(scratch, ec);
    }
    return missed == 0 ? 0 : 1;
}
