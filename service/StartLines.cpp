/*
 * Turns the settings a Start reads into tagged lines, in this order: the input, the main output,
 * each extra output up to kMaxOutputs, then the shaping lines. The extra outputs are worked out
 * before the main line, because the main line's text depends on whether any of them relays. Only
 * modes, addresses, ports, mount points, NTRIP versions and the TLS flag go into the text.
 */
#include "service/StartLines.h"

#include <algorithm>
#include <string_view>

#include "app/ExtraOutputs.h"
#include "app/LocalOutputs.h"
#include "platform/SerialPortTable.h"
#include "platform/Text.h"
#include "settings/ShapingSettings.h"

namespace service {

namespace {

using platform::AtoI;
using platform::Trim;

const char* VersionText(bool second) {
    return second ? "NTRIP 2.0" : "NTRIP 1.0";
}

// The port goes through AtoI, so it is shown as a number rather than as typed.
std::string Address(const std::string& host, const std::string& port) {
    return Trim(host) + ":" + std::to_string(AtoI(port));
}

// "COM33 (/dev/ttyUSB0)" for a port name, as the port list shows it; a device path as typed.
// The number follows the name's first three characters, as the dialog reads it.
std::string SerialPortText(const std::string& stored) {
    const std::string port = Trim(stored);
    // A path beginning with '/' is shown exactly as typed, with no lookup in the port table.
    if (!port.empty() && port.front() == '/') return port;
    // For example, "COM33" gives the text "33", then 33, then DevicePath(33). A name of three
    // characters or fewer is passed to AtoI whole.
    const int number = AtoI(port.size() > 3 ? std::string_view(port).substr(3) : port);
    const std::string device = platform::SerialPortTable::DevicePath(number);
    return port + " (" + (device.empty() ? "no device" : device) + ")";
}

std::string InputText(const settings::StelvaneSettings& values,
                      const settings::ExtraSettings& extra, app::NtripRequestKind ntripRequest) {
    // Types 0 to 3 are serial, TCP server, TCP client and NTRIP client. Any other value still gets
    // a line, which says that nothing is read.
    switch (values.nCommType) {
        case 0:
            return "serial " + SerialPortText(values.strComPort) + " " +
                   std::to_string(AtoI(values.strComBaud)) + " baud";
        case 1:
            return "TCP server on port " + std::to_string(AtoI(values.strNetworkPort));
        case 2:
            return "TCP client " + Address(values.strNetworkIP, values.strNetworkPort);
        case 3: {
            std::string text =
                "NTRIP client " + Address(values.strNetworkIP, values.strNetworkPort);
            // A source-table request takes the place of the mount point in the text.
            text += ntripRequest == app::NtripRequestKind::kSourceTable
                        ? ", the source table"
                        : "/" + app::MountPointOfText(values.strNetworkMountPoint);
            // Only a version of exactly 2 is shown as NTRIP 2.0; every other value is shown as
            // 1.0.
            text += std::string(", ") + VersionText(extra.nInputNtripVersion == 2);
            if (extra.bInputTls) text += ", TLS";
            return text;
        }
        default:
            return "none, the input type " + std::to_string(values.nCommType) +
                   " is unknown: nothing is read";
    }
}

// Named as its status lines name it: mount@host:port, the port as a number.
std::string OutputName(const ServerInfo& info) {
    return info.strMountpoint + "@" + info.strServerIP + ":" + std::to_string(info.nServerPort);
}

}  // namespace

std::vector<StartLine> StartLines(const settings::StelvaneSettings& values,
                                  const settings::ExtraSettings& extra,
                                  app::NtripRequestKind ntripRequest) {
    std::vector<StartLine> lines;
    lines.push_back({"input", InputText(values, extra, ntripRequest)});

    // Tracks whether any extra output will relay, because the main line's "nothing is relayed"
    // depends on it. That is why the extra lines are built first and appended after the main line.
    bool extraRelays = false;
    std::vector<StartLine> extraLines;
    // Entries beyond kMaxOutputs are neither described nor counted as relaying.
    const std::size_t count = std::min(extra.outputs.size(), settings::ExtraSettings::kMaxOutputs);
    for (std::size_t i = 0; i < count; ++i) {
        const settings::ExtraOutputSettings& output = extra.outputs[i];
        const ServerInfo info = app::ServerInfoOf(output);
        std::string text;
        // The disabled check comes first, so a disabled output with an empty address still reads
        // "disabled".
        if (!output.bEnabled) {
            text = "disabled";
        } else if (info.strServerIP.empty()) {
            text = "none, the caster's address is empty";
        } else {
            text = VersionText(app::ProtocolOf(output) == uplink::UploadProtocol::kNtrip2);
            if (info.bTls) text += ", TLS";
            extraRelays = true;
        }
        extraLines.push_back({"output " + OutputName(info), text});
    }

    std::string main;
    const std::string host = Trim(values.strOutputServerIP);
    if (host.empty()) {
        // The extra outputs are fed all the same.
        main = "none, the caster's address is empty";
        // For example, with the main host empty and one enabled extra output that has an address,
        // the line ends at "...address is empty", because that extra output still relays.
        if (!extraRelays) main += ": nothing is relayed";
    } else {
        ServerInfo info;
        info.strServerIP = host;
        info.nServerPort = AtoI(values.strOutputServerPort);
        info.strMountpoint = Trim(values.strOutputServerMountpoint);
        // The main output's version comes from the extra settings' protocol text. Any value that
        // does not map to kNtrip2 is shown as 1.0.
        main = OutputName(info) + ", " +
               VersionText(app::MainProtocolOf(extra.strMainProtocol) ==
                           uplink::MainProtocol::kNtrip2);
        if (extra.bMainTls) main += ", TLS";
    }
    lines.push_back({"output main", main});
    // Yields input, then main, then the extra outputs; AddShapingLines then appends after all of
    // them.
    lines.insert(lines.end(), extraLines.begin(), extraLines.end());
    AddShapingLines(values, extra, lines);
    return lines;
}

void AddShapingLines(const settings::StelvaneSettings& values, const settings::ExtraSettings& extra,
                     std::vector<StartLine>& lines) {
    // Main shaping is listed only when the main output has a host, which is the same test that
    // decides whether it relays.
    if (!Trim(values.strOutputServerIP).empty() && extra.mainShaping.Active()) {
        lines.push_back({"shaping main", settings::ShapingSummary(extra.mainShaping)});
    }
    const std::size_t count = std::min(extra.outputs.size(), settings::ExtraSettings::kMaxOutputs);
    for (std::size_t i = 0; i < count; ++i) {
        const settings::ExtraOutputSettings& output = extra.outputs[i];
        const ServerInfo info = app::ServerInfoOf(output);
        // Uses the same three conditions as a relaying extra output in StartLines, so no shaping
        // line appears for an output reported as not relaying.
        if (!output.bEnabled || info.strServerIP.empty() || !output.shaping.Active()) continue;
        lines.push_back({"shaping " + OutputName(info), settings::ShapingSummary(output.shaping)});
    }
    const std::string mainMountpoint = Trim(values.strOutputServerMountpoint);
    // Local outputs are capped at kMaxLocalOutputs. Each is named from its own settings and the
    // trimmed main mount point.
    const std::size_t locals =
        std::min(extra.localOutputs.size(), settings::ExtraSettings::kMaxLocalOutputs);
    for (std::size_t i = 0; i < locals; ++i) {
        const settings::LocalOutputSettings& local = extra.localOutputs[i];
        if (!local.bEnabled || !local.shaping.Active()) continue;
        lines.push_back({"shaping local " + app::LocalOutputName(local, mainMountpoint),
                         settings::ShapingSummary(local.shaping)});
    }
}

}  // namespace service
