#include "tests/deadlink/LinkCutter.h"

#include <fstream>
#include <sstream>
#include <string>

#include "tests/deadlink/NetworkSandbox.h"

namespace deadlinktest {

namespace {

constexpr const char* kTable = "stelvane_cut";

}  // namespace

bool LinkCutter::Cut(unsigned port) {
    Restore();
    const std::string p = std::to_string(port);
    // Loopback packets pass the input hook once each way, so dropping both the packets that
    // come from the port and those that go to it silences the connection completely.
    m_cut =
        RunProgram({"nft", "add", "table", "inet", kTable}) &&
        RunProgram({"nft", "add", "chain", "inet", kTable, "input",
                    "{ type filter hook input priority 0 ; policy accept ; }"}) &&
        RunProgram({"nft", "add", "rule", "inet", kTable, "input", "tcp", "sport", p, "drop"}) &&
        RunProgram({"nft", "add", "rule", "inet", kTable, "input", "tcp", "dport", p, "drop"});
    return m_cut;
}

void LinkCutter::Restore() {
    if (!m_cut) return;
    RunProgram({"nft", "delete", "table", "inet", kTable});
    m_cut = false;
}

unsigned LocalPortOfConnectionTo(unsigned remotePort) {
    // Lines: "sl local_address rem_address st ...", addresses as HEXIP:HEXPORT, st 01 for
    // an established connection.
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state != "01") continue;
        const unsigned localPort = std::stoul(local.substr(local.find(':') + 1), nullptr, 16);
        const unsigned peerPort = std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16);
        if (peerPort == remotePort && localPort != remotePort) return localPort;
    }
    return 0;
}

}  // namespace deadlinktest
