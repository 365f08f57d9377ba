/*
 * Renders a status snapshot and the process figures as Prometheus text. Exposition collects the
 * lines: Family writes the HELP and TYPE lines and remembers the name, and each Sample after it is
 * written under that name, so samples must follow their own family. MetricsText writes the
 * families in a fixed order and adds a sample only when the figure is known; label values pass
 * through LabelValue, and numbers through the two Value overloads.
 */
#include "web/MetricsText.h"

#include <array>
#include <charconv>

#include "web/Utf8.h"

namespace web {

namespace {

std::string Value(double value) {
    // Whole numbers (times in seconds since the epoch) in full rather than as 1.7e+09.
    if (value >= 0 && value < 9.0e15 &&
        value == static_cast<double>(static_cast<std::int64_t>(value))) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string Value(std::uint64_t value) {
    return std::to_string(value);
}

// A label's value: backslash, double quote and line feed escaped; bytes that are not UTF-8
// (a receiver's descriptor is whatever the stream carries) become U+FFFD.
std::string LabelValue(std::string_view text) {
    std::string escaped;
    for (std::size_t at = 0; at < text.size();) {
        // A length of 0 marks a byte that starts no valid sequence; that byte alone is replaced,
        // and the scan goes on at the next one.
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            escaped += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        // Only the first byte of a sequence is tested: the three escaped characters are single
        // bytes, and a longer sequence is copied whole.
        const char c = text[at];
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped.append(text.substr(at, length));
        }
        at += length;
    }
    return escaped;
}

class Exposition {
  public:
    // Starts a family; every Sample up to the next Family call carries this name.
    Exposition& Family(const char* name, const char* type, const char* help) {
        m_text +=
            std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
        m_name = name;
        return *this;
    }
    Exposition& Sample(const std::string& value) {
        m_text += m_name + " " + value + "\n";
        return *this;
    }
    // labels: name="value" pairs already joined, without the braces.
    Exposition& Sample(const std::string& labels, const std::string& value) {
        m_text += m_name + "{" + labels + "} " + value + "\n";
        return *this;
    }
    std::string Text() { return std::move(m_text); }

  private:
    std::string m_text;
    std::string m_name;
};

std::string Label(const char* name, std::string_view value) {
    // name="value" with the value escaped, as output="main".
    return std::string(name) + "=\"" + LabelValue(value) + "\"";
}

// One sample per output, labelled by its name, with figure giving the value's text, as in
// stelvane_output_bytes_total{output="main"} 1234.
template <class Figure>
void PerOutput(Exposition& out, const StatusSnapshot& status, Figure figure) {
    for (const OutputStatus& output : status.outputs) {
        out.Sample(Label("output", output.name), figure(output));
    }
}

}  // namespace

std::string MetricsText(const StatusSnapshot& status, const ProcessFigures& process) {
    Exposition out;
    out.Family("stelvane_running", "gauge", "1 between Start and Stop, else 0.")
        .Sample(status.running ? "1" : "0");

    out.Family("stelvane_input_bytes_total", "counter",
               "Bytes received from the input in this run.")
        .Sample(Value(status.input.bytesReceived));
    out.Family("stelvane_input_last_data_age_seconds", "gauge",
               "Seconds since the input last delivered bytes; no sample before the first.");
    if (status.input.lastDataAgeSeconds) out.Sample(Value(*status.input.lastDataAgeSeconds));

    out.Family("stelvane_output_bytes_total", "counter", "Bytes sent to each output in this run.");
    PerOutput(out, status, [](const OutputStatus& o) { return Value(o.bytesSent); });
    out.Family("stelvane_output_dropped_bytes_total", "counter",
               "Bytes each output could not take and dropped in this run.");
    PerOutput(out, status, [](const OutputStatus& o) { return Value(o.bytesDropped); });
    out.Family("stelvane_output_connected", "gauge",
               "1 while the output's caster has taken the login and the stream flows, else 0.");
    PerOutput(out, status,
              [](const OutputStatus& o) { return std::string(o.loggedIn ? "1" : "0"); });
    out.Family("stelvane_output_reconnects_total", "counter",
               "Logins of each output after its first one in this run.");
    // reconnects is made a std::uint64_t so that this Value overload is the one called.
    PerOutput(out, status,
              [](const OutputStatus& o) { return Value(std::uint64_t{o.reconnects}); });

    out.Family("stelvane_local_output_clients", "gauge",
               "Clients connected now to each local output that serves in this run.");
    // Only local outputs that serve get a sample, each with two labels, output and kind, joined by
    // a comma.
    for (const LocalOutputStatus& local : status.localOutputs) {
        if (local.serving) {
            out.Sample(Label("output", local.name) + "," + Label("kind", local.kind),
                       Value(local.clients));
        }
    }

    const StreamFigures& stream = status.stream;
    out.Family("stelvane_rtcm_frames_total", "counter",
               "RTCM 3 frames of each message number received in this run.");
    // One sample per message number the stream figures list, that number being the label.
    for (const MessageFigures& m : stream.messages) {
        out.Sample(Label("message", std::to_string(m.number)), Value(m.frames));
    }
    out.Family("stelvane_rtcm_crc_errors_total", "counter",
               "RTCM 3 frames received in this run whose CRC did not match.");
    // The CRC count and the station line need a decoded stream; the per-message families have
    // samples only for listed messages.
    if (stream.decoded) out.Sample(Value(stream.crcErrors));
    out.Family("stelvane_rtcm_message_age_seconds", "gauge",
               "Seconds since the last frame of each message number.");
    for (const MessageFigures& m : stream.messages) {
        out.Sample(Label("message", std::to_string(m.number)), Value(m.ageSeconds));
    }
    out.Family("stelvane_station_info", "gauge",
               "The station as its stream describes it; station_id is empty until known.");
    if (stream.decoded) {
        // A negative stationId gives station_id=""; the sample's value is always 1, and its labels
        // carry the information.
        out.Sample(Label("station_id",
                         stream.stationId >= 0 ? std::to_string(stream.stationId) : std::string()) +
                       "," + Label("receiver", stream.receiver) + "," +
                       Label("antenna", stream.antenna),
                   "1");
    }

    out.Family("process_cpu_seconds_total", "counter",
               "Total user and system CPU time spent in seconds.")
        .Sample(Value(process.cpuSeconds));
    out.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.")
        .Sample(Value(process.residentBytes));
    out.Family("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.")
        .Sample(Value(process.virtualBytes));
    out.Family("process_start_time_seconds", "gauge",
               "Start time of the process since unix epoch in seconds.")
        .Sample(Value(process.startTimeSeconds));
    out.Family("process_open_fds", "gauge", "Number of open file descriptors.")
        .Sample(Value(process.openFds));
    out.Family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
    // A maxFds of 0 is taken as unknown and gets no sample; ReadProcessFigures fills it only when
    // the limit is finite.
    if (process.maxFds > 0) out.Sample(Value(process.maxFds));
    return out.Text();
}

}  // namespace web
