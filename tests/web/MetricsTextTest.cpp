// /metrics: every figure against the state it reports, each text read back by promtool (a
// strict reader of the exposition format that is not ours), and the process' figures from
// fixed /proc texts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "web/MetricsText.h"
#include "web/ProcessFigures.h"

namespace {

using web::StatusSnapshot;

// Asks the shell whether promtool is on PATH. std::system returns 0 when "command -v" finds it.
bool HavePromtool() {
    return std::system("command -v promtool >/dev/null 2>&1") == 0;
}

// promtool check metrics' findings; empty when the text is well formed and lint-clean.
std::string PromtoolFindings(const std::string& text) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.Path() / "metrics.txt", text);
    // Input and output go through files in the temporary folder. stderr is sent to the same file
    // so every finding is captured.
    const std::string command = "promtool check metrics < '" + dir.Str() + "/metrics.txt' > '" +
                                dir.Str() + "/out.txt' 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = testsupport::ReadFile(dir.Path() / "out.txt");
    // Exit status 0 counts as clean, whatever promtool printed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    // A failing run with no output still gives a non-empty string, so the caller's comparison with
    // "" fails.
    return out.empty() ? "promtool failed without a word" : out;
}

// loggedIn sets both the status text and the connected flag. Only an output named "main" gets true
// for the second field.
web::OutputStatus Output(const char* name, bool loggedIn, std::uint64_t sent, std::uint64_t dropped,
                         std::uint32_t reconnects) {
    return {name,
            std::string(name) == "main",
            loggedIn ? "logged-in" : "refused",
            loggedIn,
            sent,
            dropped,
            "",
            reconnects};
}

// Fixed figures make the process lines exact: a start time of 1.7e9 must print as
// "process_start_time_seconds 1700000000".
web::ProcessFigures Process() {
    return {1.25, 8'388'608, 200'000'000, 1.7e9, 12, 1024};
}

TEST(MetricsText, EveryFigureIsTheStateItReports) {
    struct Case {
        const char* name;
        StatusSnapshot status;
        std::vector<std::string> lines;   // each must be in the text
        std::vector<std::string> absent;  // none of these may be
    };
    StatusSnapshot connected;
    connected.running = true;
    connected.input = {"ntrip-client", "h:2101/IN", "connected", 123456789012, 0.25};
    connected.outputs = {Output("main", true, 987654321, 0, 0)};
    connected.stream.decoded = true;
    connected.stream.messages = {{1005, 30, 9.5}, {1077, 300, 0.5}};
    connected.stream.stationId = 2003;
    connected.stream.receiver = "SEPT POLARX5";
    connected.stream.antenna = "TRM59800.00     NONE";

    // Each variant copies connected and changes one thing, so the lines it checks come from that
    // change.
    StatusSnapshot refused = connected;
    refused.outputs.push_back(Output("MNT2@10.0.0.2:2101", false, 0, 0, 7));

    StatusSnapshot dropped = connected;
    // A name with a quote and a backslash checks label escaping: a"b\c must appear as a\"b\\c.
    dropped.outputs = {Output("main", true, 1000, 4096, 1),
                       Output("a\"b\\c@h:1", true, 5, 65536, 0)};

    StatusSnapshot crc = connected;
    crc.stream.crcErrors = 17;
    // A stationId of -1 gives an empty station_id label. The byte 0xFF becomes U+FFFD, and the
    // newline is written as the two characters \n.
    crc.stream.stationId = -1;
    crc.stream.receiver = "bad \xFF\nbyte";

    StatusSnapshot serving = connected;
    // The third local output has no name and false in its fourth field, and no clients line may
    // start with an empty output label for it.
    serving.localOutputs = {{"BASE@0.0.0.0:2102", "ntrip", "0.0.0.0:2102", true, 12},
                            {"udp@192.168.1.255:2103", "udp", "192.168.1.255:2103", true, 0},
                            {"", "tcp", "0.0.0.0:2110", false, 0}};

    // Even with nothing to report, the TYPE lines for the age gauge and the CRC counter stay,
    // while their samples are left out.
    StatusSnapshot idle;  // stopped, nothing decoded, no data yet
    idle.outputs = {Output("main", false, 0, 0, 0)};

    const std::vector<Case> cases = {
        {"connected",
         connected,
         {"stelvane_running 1", "stelvane_input_bytes_total 123456789012",
          "stelvane_input_last_data_age_seconds 0.25",
          "stelvane_output_bytes_total{output=\"main\"} 987654321",
          "stelvane_output_dropped_bytes_total{output=\"main\"} 0",
          "stelvane_output_connected{output=\"main\"} 1",
          "stelvane_output_reconnects_total{output=\"main\"} 0",
          "stelvane_rtcm_frames_total{message=\"1005\"} 30",
          "stelvane_rtcm_frames_total{message=\"1077\"} 300",
          "stelvane_rtcm_message_age_seconds{message=\"1005\"} 9.5",
          "stelvane_rtcm_crc_errors_total 0",
          "stelvane_station_info{station_id=\"2003\",receiver=\"SEPT POLARX5\","
          "antenna=\"TRM59800.00     NONE\"} 1",
          "process_cpu_seconds_total 1.25", "process_resident_memory_bytes 8388608",
          "process_virtual_memory_bytes 200000000", "process_start_time_seconds 1700000000",
          "process_open_fds 12", "process_max_fds 1024"},
         {}},
        {"refused",
         refused,
         {"stelvane_output_connected{output=\"main\"} 1",
          "stelvane_output_connected{output=\"MNT2@10.0.0.2:2101\"} 0",
          "stelvane_output_reconnects_total{output=\"MNT2@10.0.0.2:2101\"} 7",
          "stelvane_output_bytes_total{output=\"MNT2@10.0.0.2:2101\"} 0"},
         {}},
        {"dropped",
         dropped,
         {"stelvane_output_dropped_bytes_total{output=\"main\"} 4096",
          "stelvane_output_dropped_bytes_total{output=\"a\\\"b\\\\c@h:1\"} 65536",
          "stelvane_output_reconnects_total{output=\"main\"} 1"},
         {}},
        {"CRC errors, station not known yet",
         crc,
         {"stelvane_rtcm_crc_errors_total 17",
          "stelvane_station_info{station_id=\"\",receiver=\"bad \xEF\xBF\xBD\\nbyte\","
          "antenna=\"TRM59800.00     NONE\"} 1"},
         {}},
        {"local outputs: those serving, with their clients",
         serving,
         {"stelvane_local_output_clients{output=\"BASE@0.0.0.0:2102\",kind=\"ntrip\"} 12",
          "stelvane_local_output_clients{output=\"udp@192.168.1.255:2103\",kind=\"udp\"} 0"},
         {"stelvane_local_output_clients{output=\"\""}},
        {"idle",
         idle,
         {"stelvane_running 0", "stelvane_input_bytes_total 0",
          "stelvane_output_connected{output=\"main\"} 0",
          "# TYPE stelvane_input_last_data_age_seconds gauge",
          "# TYPE stelvane_rtcm_crc_errors_total counter"},
         {"stelvane_input_last_data_age_seconds ", "stelvane_rtcm_crc_errors_total ",
          "stelvane_station_info{", "stelvane_rtcm_frames_total{",
          "stelvane_local_output_clients{"}},
    };
    // promtool is looked up once. Without it the cases still run their own checks, and the test is
    // marked skipped only at the end.
    const bool promtool = HavePromtool();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = web::MetricsText(c.status, Process());
        for (const std::string& line : c.lines) {
            // Prefixing the text with "\n" and wrapping the line in newlines matches whole lines
            // only, so "stelvane_running 1" cannot match inside a longer line. The last line must
            // end with a newline.
            EXPECT_NE(("\n" + text).find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                                 << text;
        }
        for (const std::string& start : c.absent) {
            // Absent entries are matched as line starts, which covers any labels or value after
            // them.
            EXPECT_EQ(("\n" + text).find("\n" + start), std::string::npos) << start;
        }
        if (promtool) {
            EXPECT_EQ(PromtoolFindings(text), "") << text;
        }
    }
    if (!promtool) GTEST_SKIP() << "promtool (Debian's prometheus) is not installed";
}

// With these units the expected figures follow: cpu (150 + 50) / 100 = 2.0 s, resident 2048 pages
// × 4096 bytes, start 1700000000 + 12345 / 100 = 1700000123.45.
TEST(ProcessFigures, ReadFromProcTexts) {
    const web::ProcessUnits units{100, 4096, 1'700'000'000};
    struct Case {
        const char* name;
        std::string stat;
        std::optional<web::ProcessFigures> figures;
    };
    // Fields 3 to 24 of proc(5); utime 150, stime 50, starttime 12345, vsize, rss 2048.
    const std::string tail =
        " S 1 2 2 0 -1 4194560 100 0 0 0 150 50 0 0 20 0 3 0 12345 123456789 2048 "
        "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n";
    // A name holding spaces and parentheses gives the same figures as a plain one, so fields are
    // counted after the last ')'. A short text, a missing ')' or a non-numeric field gives
    // nullopt.
    const std::vector<Case> cases = {
        {"plain name", "42 (stelvaned)" + tail,
         web::ProcessFigures{2.0, 2048 * 4096, 123456789, 1'700'000'123.45, 0, 0}},
        {"a name with spaces and parentheses", "42 (a) b (c)" + tail,
         web::ProcessFigures{2.0, 2048 * 4096, 123456789, 1'700'000'123.45, 0, 0}},
        {"cut short", "42 (stelvaned) S 1 2 2 0 -1", std::nullopt},
        {"no parentheses", "42 stelvaned" + tail, std::nullopt},
        {"a field that is no number", "42 (x) S 1 2 2 0 -1 4194560 100 0 0 0 15x 50" + tail,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto figures = web::ParseProcessStat(c.stat, units);
        ASSERT_EQ(figures.has_value(), c.figures.has_value());
        // openFds and maxFds are 0 in the expectations and not compared here, since they come from
        // outside the stat text.
        if (!figures) continue;
        EXPECT_DOUBLE_EQ(figures->cpuSeconds, c.figures->cpuSeconds);
        EXPECT_EQ(figures->residentBytes, c.figures->residentBytes);
        EXPECT_EQ(figures->virtualBytes, c.figures->virtualBytes);
        EXPECT_DOUBLE_EQ(figures->startTimeSeconds, c.figures->startTimeSeconds);
    }
    // The boot time is the number on the "btime" line. A text without that line gives nullopt.
    EXPECT_EQ(web::ParseBootTime("cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n"),
              1'700'000'000u);
    EXPECT_EQ(web::ParseBootTime("cpu  1 2 3\n"), std::nullopt);

    // This process, read for real: it has run, holds memory and descriptors.
    const web::ProcessFigures self = web::ReadProcessFigures();
    // A live process must report resident memory, at least three open descriptors and a limit no
    // lower than its count.
    EXPECT_GT(self.residentBytes, 0u);
    EXPECT_GT(self.openFds, 2u);
    EXPECT_GE(self.maxFds, self.openFds);
    // A start time above 1.6e9 shows the boot time was added, not left as seconds since boot.
    EXPECT_GT(self.startTimeSeconds, 1.6e9);
}

}  // namespace
