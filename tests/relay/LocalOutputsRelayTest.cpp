// The local outputs beside the casters, end to end on loopback: a TCP server and the built-in
// caster serve the relayed stream byte-exact while the main caster gets it unchanged, and a
// local output that is not enabled does not listen; a serial radio gets it on its port.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ExtraOutputsResource.h"
#include "app/LocalOutputsResource.h"
#include "platform/UniqueFd.h"
#include "tests/channels_serial/SocatPtyPair.h"
#include "tests/relay/InputPeer.h"
#include "tests/relay/RelayFixture.h"
#include "tests/support/ViewFactoryScope.h"
#include "tools/Rtcm3Frames.h"
#include "tools/Rtcm3Messages.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;

// A local output of the given kind, listening on all addresses at port. enabled defaults to 1;
// passing 0 gives an output that must not listen.
settings::LocalOutputSettings Local(const char* kind, unsigned port, int enabled = 1) {
    settings::LocalOutputSettings local;
    local.bEnabled = enabled;
    local.strKind = kind;
    local.strListen = "0.0.0.0:" + std::to_string(port);
    return local;
}

// A loopback client that reads without waiting, so the test can run the dialog's loop.
struct LocalClient {
    // The connect happens while the socket still blocks, so connected tells whether anything
    // listened on the port at that moment. Only afterwards is the socket made non-blocking.
    explicit LocalClient(unsigned port) {
        fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::fcntl(fd.Get(), F_SETFL, O_NONBLOCK);
    }
    // Drains whatever is queued. recv returns -1 once nothing is left, or 0 at close, which ends
    // the loop without waiting. received keeps everything read so far across calls.
    const std::string& Read() {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd.Get(), buffer, sizeof buffer, 0)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return received;
    }
    platform::UniqueFd fd;
    bool connected = false;
    std::string received;
};

// Appends whole MSM frames, 100 ms apart, until there are at least size bytes. The result can
// overshoot size by part of a frame, so the tests compare against the returned string, not against
// size.
std::string RtcmStream(std::size_t size) {
    std::string bytes;
    for (std::uint32_t i = 0; bytes.size() < size; ++i) {
        tools::MsmValues v;
        v.epochMs = i * 100;
        v.satellites = {1, 5, 9, 13, 17, 21};
        v.signalIds = {2, 15};
        bytes += tools::MakeMsmFrame(v);
    }
    return bytes;
}

// The message number of each whole frame in bytes; -1 for a frame with a wrong CRC or bytes
// that are no frame.
std::vector<int> MessageNumbers(const std::string& bytes) {
    std::vector<int> numbers;
    // Six bytes is the smallest frame: three header bytes and three CRC bytes. Fewer trailing
    // bytes end the loop without adding a -1.
    for (std::size_t pos = 0; pos + 6 <= bytes.size();) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
        // The 10-bit payload length is the low two bits of byte 1 followed by byte 2. For example,
        // 0x00 0x13 gives 19 + 6 = 25 bytes.
        const std::size_t size = (((b(1) & 3u) << 8) | b(2)) + 6;
        // A frame still arriving (pos + size past the end) also yields -1 and stops the scan. A
        // partial read therefore contributes only the whole frames before it.
        if (b(0) != 0xD3 || pos + size > bytes.size() ||
            !tools::IsValidRtcm3Frame(std::string_view(bytes).substr(pos, size))) {
            numbers.push_back(-1);
            break;
        }
        // The 12-bit message number is byte 3 followed by the high nibble of byte 4. For example,
        // 0x43 and 0x20 give 0x432 = 1074.
        numbers.push_back(int((b(3) << 4) | (b(4) >> 4)));
        pos += size;
    }
    return numbers;
}

class LocalOutputsRelayTest : public RelayFixture {};

TEST_F(LocalOutputsRelayTest, TcpServerAndCasterServeTheRelayedStream) {
    const unsigned tcpPort = nettest::UnusedPort(), casterPort = nettest::UnusedPort(),
                   offPort = nettest::UnusedPort();
    ConnectingPeer peer;
    CStelvaneDlg& dlg = OpenDialog();
    dlg.m_extraSettings.localOutputs = {Local("tcp", tcpPort), Local("ntrip", casterPort),
                                        Local("tcp", offPort, 0)};
    std::vector<std::string> lines;
    dlg.m_onLocalOutputText = [&](const std::string& name, const std::string& text) {
        lines.push_back(name + ": " + text);
    };
    peer.Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer.Attach(*this, dlg));
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));

    // connected is decided inside the constructor, so all three ports are probed here, while the
    // run is going.
    LocalClient raw(tcpPort), rover(casterPort), none(offPort);
    EXPECT_FALSE(none.connected) << "a local output that is off does not listen";
    ASSERT_TRUE(raw.connected && rover.connected);
    // The caster's mount point is the main output's.
    const std::string request = "GET /" + dlg.m_strOutputServerMountpoint + " HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(rover.fd.Get(), request.data(), request.size(), MSG_NOSIGNAL),
              ssize_t(request.size()));
    ASSERT_TRUE(WaitFor([&] {
        const auto counts = dlg.m_localOutputs.ClientCounts();
        // There are only two entries because the disabled output has none. Each enabled output
        // must count its client before the stream starts, so no early bytes are missed.
        return counts.size() == 2 && counts[0].second == 1 && counts[1].second == 1;
    }));
    // 连接选项… shows each local output's clients while the run goes.
    std::vector<std::string> shown;
    {
        // Runs when the click below creates the options dialog: it reads each row's clients text,
        // then presses Cancel.
        testsupport::ViewFactoryScope views([&](platform::CDialog& options) {
            for (std::size_t row = 0; row < 3; ++row) {
                shown.push_back(
                    options.GetDlgItem(app::LocalControlId(row, app::LocalField::kClients))
                        ->GetWindowText());
            }
            options.ControlNotified(platform::IDCANCEL, platform::BN_CLICKED);
        });
        dlg.ControlNotified(app::IDC_EXTRA_OUTPUTS, platform::BN_CLICKED);
    }
    // The third row shows a state rather than a count because that output is off.
    EXPECT_EQ(shown, (std::vector<std::string>{"客户端: 1", "客户端: 1", "状态: 未启用"}));

    const std::string bytes = RtcmStream(200000);
    // The latest caster session is the main uplink's, opened by this run.
    const std::size_t main = m_caster.Sessions() - 1;
    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send(bytes); },
                                 [&] {
                                     return raw.Read().size() >= bytes.size() &&
                                            rover.Read().size() >= 12 + bytes.size() &&
                                            m_caster.DataSize(main) >= bytes.size();
                                 }));
    EXPECT_TRUE(raw.received == bytes) << "the TCP client got other bytes";
    EXPECT_TRUE(rover.received == "ICY 200 OK\r\n" + bytes) << "the rover got other bytes";
    EXPECT_TRUE(m_caster.Data(main) == bytes) << "the main caster got other bytes";
    const auto said = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("0.0.0.0:" + std::to_string(tcpPort) + ": client 127.0.0.1:"));
    // Stopping disconnects the local clients, which produces the disconnected line carrying the
    // total byte count.
    dlg.OnStop();
    EXPECT_TRUE(said(" disconnected after " + std::to_string(bytes.size()) + " bytes"));
}

// A shaped local output sends its own version of the stream (here MSM4 of the listed
// messages) and its caster's source table says so, while the main caster gets every byte.
TEST_F(LocalOutputsRelayTest, ShapedLocalOutputsServeTheirOwnStream) {
    const unsigned tcpPort = nettest::UnusedPort(), casterPort = nettest::UnusedPort();
    ConnectingPeer peer;
    CStelvaneDlg& dlg = OpenDialog();
    rtcm::ShapingOptions shaping;
    shaping.messages = {1005, 1074};
    shaping.msm4 = true;
    dlg.m_extraSettings.localOutputs = {Local("tcp", tcpPort), Local("ntrip", casterPort)};
    // Both outputs get the same shaping: the TCP one is checked frame by frame, the caster one
    // through its source table.
    for (auto& local : dlg.m_extraSettings.localOutputs) local.shaping = shaping;
    peer.Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer.Attach(*this, dlg));
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
    LocalClient rover(tcpPort);
    ASSERT_TRUE(rover.connected);
    // Index 0 is the TCP output, the first entry in localOutputs.
    ASSERT_TRUE(WaitFor([&] { return dlg.m_localOutputs.ClientCounts()[0].second == 1; }));

    // A 1005, an MSM7 and a 1230 each epoch.
    std::string bytes;
    const int epochs = 200;
    // Each epoch adds one station frame, one MSM frame and one GLONASS bias frame, all for station
    // 7, one second apart.
    for (int i = 0; i < epochs; ++i) {
        bytes += tools::MakeStationFrame(1005, {.stationId = 7, .x = 4e6, .y = 1e6, .z = 4.8e6});
        tools::MsmValues v;
        v.stationId = 7;
        v.epochMs = std::uint32_t(i * 1000);
        v.satellites = {1, 5, 9, 13};
        v.signalIds = {2, 15};
        bytes += tools::MakeMsmFrame(v);
        bytes += tools::MakeGlonassBiasFrame(7);
    }
    const std::size_t main = m_caster.Sessions() - 1;
    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send(bytes); },
                                 [&] {
                                     // Rescans everything received so far on each poll. The wait
                                     // ends once every epoch's 1074 has arrived as a whole frame.
                                     const auto numbers = MessageNumbers(rover.Read());
                                     return std::count(numbers.begin(), numbers.end(), 1074) ==
                                                epochs &&
                                            m_caster.DataSize(main) >= bytes.size();
                                 }));
    const auto numbers = MessageNumbers(rover.received);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 1005), epochs);
    // A count of 2 * epochs with no -1 means every frame is whole and valid and only 1005 and 1074
    // came through: no 1230 and no MSM7.
    EXPECT_EQ(numbers.size(), std::size_t(2 * epochs)) << "only whole 1005 and 1074 frames";
    EXPECT_TRUE(m_caster.Data(main) == bytes) << "the main caster got other bytes";

    // A second connection to the caster output asks for the root, which answers with the source
    // table ending in ENDSOURCETABLE.
    LocalClient table(casterPort);
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(table.fd.Get(), request.data(), request.size(), MSG_NOSIGNAL),
              ssize_t(request.size()));
    ASSERT_TRUE(WaitFor([&] { return table.Read().find("ENDSOURCETABLE") != std::string::npos; }));
    EXPECT_NE(table.received.find(";RTCM 3.x;1005"), std::string::npos) << table.received;
    EXPECT_NE(table.received.find(",1074"), std::string::npos) << table.received;
    // The table lists only the shaped messages, so the input's MSM7 number 1077 and its 1230 are
    // absent.
    EXPECT_EQ(table.received.find("1077"), std::string::npos) << table.received;
    EXPECT_EQ(table.received.find("1230"), std::string::npos) << table.received;
    dlg.OnStop();
}

// The serial radio beside the main caster: the relayed stream arrives byte-exact at the far
// end of a socat pseudo-terminal named by its device path, and the count shows the open port.
TEST_F(LocalOutputsRelayTest, SerialRadioGetsTheRelayedStream) {
    testsupport::SocatPtyPair pair;
    ASSERT_TRUE(pair.Ready()) << "socat did not start";
    ConnectingPeer peer;
    CStelvaneDlg& dlg = OpenDialog();
    settings::LocalOutputSettings radio;
    radio.bEnabled = 1;
    radio.strKind = "serial";
    // The radio is named by its device path; the port table plays no part for this output.
    radio.strTarget = pair.PortPath();
    radio.nBaud = 115200;
    dlg.m_extraSettings.localOutputs = {radio};
    std::vector<std::string> lines;
    dlg.m_onLocalOutputText = [&](const std::string& name, const std::string& text) {
        lines.push_back(name + ": " + text);
    };
    peer.Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer.Attach(*this, dlg));
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
    const auto counts = dlg.m_localOutputs.ClientCounts();
    ASSERT_EQ(counts.size(), 1u);
    // An open serial port counts as one client, named serial@ followed by the path.
    EXPECT_EQ(counts[0], std::make_pair("serial@" + pair.PortPath(), std::size_t{1}));

    // Within what the line's buffers hold, so that nothing has to be dropped.
    const std::string bytes = RtcmStream(20000);
    const std::size_t main = m_caster.Sessions() - 1;
    std::string far;
    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send(bytes); },
                                 [&] {
                                     char buffer[65536];
                                     ssize_t n;
                                     // Drains the far end on each poll, accumulating into far
                                     // across polls.
                                     while ((n = ::read(pair.FarFd(), buffer, sizeof buffer)) > 0)
                                         far.append(buffer, static_cast<std::size_t>(n));
                                     return far.size() >= bytes.size() &&
                                            m_caster.DataSize(main) >= bytes.size();
                                 }));
    EXPECT_TRUE(far == bytes) << "the radio got other bytes";
    EXPECT_TRUE(m_caster.Data(main) == bytes) << "the main caster got other bytes";
    // Requires the exact text of the open-port line, including the path and baud.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l ==
               "serial@" + pair.PortPath() + ": writing to " + pair.PortPath() + " at 115200 baud";
    }));
    dlg.OnStop();
}

}  // namespace
}  // namespace relaytest
