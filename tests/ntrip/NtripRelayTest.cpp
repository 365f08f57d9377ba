// Mode 3 end to end on loopback: a caster of our own answers the dialog's stream request in
// chunks, and only the stream reaches the output caster; a refused request is reported once
// and relays nothing. Every received byte is still counted.
#include <chrono>
#include <string>
#include <vector>

#include "rtcm/Gnss.h"
#include "rtcm/Messages.h"
#include "tests/ntrip/NtripDialogFixture.h"
#include "tools/DemoStream.h"
#include "tools/Rtcm3Frames.h"

namespace ntriptest {
namespace {

const std::string kRtcm = tools::MakeRtcm3Burst(3000, 7);
constexpr const char* kFailurePrefix = "接入点请求失败: ";

struct AnswerCase {
    const char* name;
    std::vector<std::string> chunks;  // the input caster's answer, chunk by chunk
    std::string relayed;              // reaches the output caster while the input is open
    std::string relayedAtEnd;         // handed on when the input connection ends
    std::vector<std::string> failureLines;
};

const AnswerCase kAnswerCases[] = {
    {"an ICY line alone", {"ICY 200 OK\r\n" + kRtcm}, kRtcm, "", {}},
    {"an HTTP header split across chunks",
     {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 0\r\nConnection: close\r\n\r", "\n" + kRtcm},
     kRtcm,
     "",
     {}},
    {"header-like bytes still held when the caster closes",
     {"ICY 200 OK\r\n", "AB:c"},
     "",
     "AB:c",
     {}},
    {"an authorisation failure",
     {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/AB12\"\r\n\r\n"},
     "",
     "",
     {"接入点请求失败: HTTP/1.0 401 Unauthorized"}},
    {"an ERROR line twice",
     {"ERROR - Bad Password\r\n", "ERROR - Bad Password\r\n"},
     "",
     "",
     {"接入点请求失败: ERROR - Bad Password"}},
    {"a source table for an unknown mount point",
     {Fixture("str2str_unknown_mount.txt")},
     "",
     "",
     {"接入点请求失败: SOURCETABLE 200 OK"}},
};

std::vector<std::string> FailureLines(const app::CStelvaneDlg& dlg) {
    std::vector<std::string> lines;
    for (const std::string& line : NtripDialogTest::RedLines(dlg)) {
        if (line.starts_with(kFailurePrefix)) lines.push_back(line);
    }
    return lines;
}

TEST_F(NtripDialogTest, OnlyTheStreamAfterASuccessfulAnswerIsRelayed) {
    WriteShortCache();
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.name);
        auto dlg = OpenRelay(m_input.Port(), kCachedEntries[0]);
        PressStart(*dlg);
        std::optional<nettest::RawPeer> caster = m_input.Accept();
        ASSERT_TRUE(caster);
        const std::string request = ReadRequest(*caster);
        ASSERT_TRUE(request.starts_with("GET /AB12 HTTP/1.1\r\n")) << request;
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
        const std::size_t session = m_output.Sessions() - 1;

        std::size_t sent = 0;
        for (const std::string& chunk : c.chunks) {
            ASSERT_TRUE(caster->SendAll(chunk));
            sent += chunk.size();
            ASSERT_TRUE(WaitFor([&] { return dlg->m_nRecvBytes == static_cast<int>(sent); }))
                << "every byte is received and counted";
        }
        ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(session) >= c.relayed.size(); }));
        caster->Close();
        ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }));

        // What is handed on as the run stops may be cut short by the uplink's close.
        const std::string relayed = m_output.Data(session);
        EXPECT_GE(relayed.size(), c.relayed.size());
        EXPECT_EQ(relayed, (c.relayed + c.relayedAtEnd).substr(0, relayed.size()));
        EXPECT_EQ(dlg->m_nOutputBytes, static_cast<int>(c.relayed.size() + c.relayedAtEnd.size()));
        // The stream view decodes what is relayed, never the caster's answer.
        const auto decoded = dlg->StreamMonitor().Health(dlg->m_streamClock());
        EXPECT_EQ(decoded.totalBytes, c.relayed.size() + c.relayedAtEnd.size());
        EXPECT_EQ(dlg->StreamMonitor().Counters().foreignBytes, c.relayedAtEnd.size());
        EXPECT_EQ(FailureLines(*dlg), c.failureLines);
        EXPECT_TRUE(HasLine(*dlg, "连接被断开"));
        EXPECT_EQ(dlg->m_bInputRunning, 0);
    }
}

// The caster at ::1, typed bare or in brackets: the same request, the stream byte-exact.
TEST_F(NtripDialogTest, ACasterAtAnIpv6AddressIsRelayedByteExact) {
    WriteShortCache();
    nettest::RawListener input(/*ipv6=*/true);
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        auto dlg = OpenRelay(input.Port(), kCachedEntries[0]);
        dlg->m_strNetworkIP = host;
        PressStart(*dlg);
        std::optional<nettest::RawPeer> caster = input.Accept();
        ASSERT_TRUE(caster);
        const std::string request = ReadRequest(*caster);
        ASSERT_TRUE(request.starts_with("GET /AB12 HTTP/1.1\r\n")) << request;
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
        const std::size_t session = m_output.Sessions() - 1;
        ASSERT_TRUE(caster->SendAll("ICY 200 OK\r\n" + kRtcm));
        ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(session) >= kRtcm.size(); }));
        EXPECT_TRUE(m_output.Data(session) == kRtcm) << "the output caster got other bytes";
        dlg->OnStop();
    }
}

}  // namespace
}  // namespace ntriptest

namespace ntriptest {
namespace {

// Mode 3 with two extra outputs: each gets the stream alone, never the input caster's answer
// header, and logs in only once stream bytes have come.
TEST_F(NtripDialogTest, ExtraOutputsGetOnlyTheStreamByteExact) {
    WriteShortCache();
    testsupport::TestCaster extra1(testsupport::TestCaster::Answer("ICY 200 OK\r\n"));
    testsupport::TestCaster extra2(testsupport::TestCaster::Ntrip2("YmFzZTI6cHcy"));  // base2:pw2
    auto dlg = OpenRelay(m_input.Port(), kCachedEntries[0]);
    for (const auto* caster : {&extra1, &extra2}) {
        settings::ExtraOutputSettings o;
        o.strHost = "127.0.0.1";
        o.strPort = std::to_string(caster->Port());
        o.strUser = "base2";
        o.strPassword = "pw2";
        o.strMountpoint = "EXTRA";
        o.strProtocol = caster == &extra1 ? "ntrip1" : "ntrip2";
        dlg->m_extraSettings.outputs.push_back(o);
    }
    PressStart(*dlg);
    std::optional<nettest::RawPeer> caster = m_input.Accept();
    ASSERT_TRUE(caster);
    ReadRequest(*caster);
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));

    // The answer header alone is no stream: the extra outputs stay quiet.
    ASSERT_TRUE(caster->SendAll("ICY 200 OK\r\n"));
    ASSERT_TRUE(WaitFor([&] { return dlg->m_nRecvBytes == 12; }));
    EXPECT_EQ(extra1.Sessions() + extra2.Sessions(), 0u);

    ASSERT_TRUE(caster->SendAll(kRtcm.substr(0, 100)));
    ASSERT_TRUE(WaitFor([&] {
        return dlg->m_extraOutputs.At(0)->IsLoggedIn() && dlg->m_extraOutputs.At(1)->IsLoggedIn();
    }));
    const std::string rest = kRtcm.substr(100);
    ASSERT_TRUE(caster->SendAll(rest));
    ASSERT_TRUE(WaitFor([&] {
        return m_output.DataSize(0) >= kRtcm.size() && extra1.DataSize(0) >= rest.size() &&
               extra2.DataSize(0) >= rest.size();
    }));
    EXPECT_TRUE(m_output.Data(0) == kRtcm);
    EXPECT_TRUE(extra1.Data(0) == rest);
    EXPECT_TRUE(extra2.Data(0) == rest);
}

}  // namespace
}  // namespace ntriptest

namespace ntriptest {
namespace {

// The payloads of a stream's frames; `whole` expects nothing else in it.
std::vector<std::string> PayloadsOf(const std::string& stream, bool whole = true) {
    std::vector<std::string> payloads;
    std::size_t pos = 0;
    while (pos + 6 <= stream.size() && static_cast<unsigned char>(stream[pos]) == 0xD3) {
        const std::size_t length = ((static_cast<std::size_t>(stream[pos + 1]) & 3) << 8) |
                                   static_cast<unsigned char>(stream[pos + 2]);
        payloads.push_back(stream.substr(pos + 3, length));
        pos += length + 6;
    }
    if (whole) {
        EXPECT_EQ(pos, stream.size()) << "whole frames only";
    }
    return payloads;
}

// An extra output set to MSM4 with the surveyed position: its caster gets MSM4 and that
// position in place of the station's, while the main output still gets every byte unchanged.
TEST_F(NtripDialogTest, AShapedExtraOutputGetsMsm4AndTheSurveyedPosition) {
    WriteShortCache();
    testsupport::TestCaster extra(testsupport::TestCaster::Answer("ICY 200 OK\r\n"));
    auto dlg = OpenRelay(m_input.Port(), kCachedEntries[0]);
    settings::ExtraOutputSettings o;
    o.strHost = "127.0.0.1";
    o.strPort = std::to_string(extra.Port());
    o.strPassword = "pw2";
    o.strMountpoint = "SHAPED";
    o.bWaitForRtcm = 0;  // every shaped frame from the first, none before the login
    o.shaping.msm4 = true;
    o.shaping.setPosition = true;
    o.shaping.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    o.shaping.antennaHeight = 1.5;
    dlg->m_extraSettings.outputs.push_back(o);
    PressStart(*dlg);
    std::optional<nettest::RawPeer> caster = m_input.Accept();
    ASSERT_TRUE(caster);
    ReadRequest(*caster);
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));

    std::string station;
    const auto now = std::chrono::system_clock::now();
    for (long second = 0; second < 3; ++second) {
        station += tools::MakeDemoStationSecond(now + std::chrono::seconds(second), second);
    }
    ASSERT_TRUE(caster->SendAll("ICY 200 OK\r\n" + station.substr(0, 100)));
    ASSERT_TRUE(WaitFor([&] { return dlg->m_extraOutputs.At(0)->IsLoggedIn(); }));
    ASSERT_TRUE(caster->SendAll(station.substr(100)));
    // The station's three seconds: twelve MSM7, which reach the extra caster as MSM4 after
    // the first (cut by the login), and one 1006 in place of the station's.
    ASSERT_TRUE(WaitFor([&] {
        return m_output.DataSize(0) >= station.size() && PayloadsOf(extra.Data(0)).size() >= 11 + 1;
    }));
    EXPECT_TRUE(m_output.Data(0) == station);
    int positions = 0;
    for (const std::string& payload : PayloadsOf(extra.Data(0))) {
        const rtcm::Payload p(reinterpret_cast<const std::uint8_t*>(payload.data()),
                              payload.size());
        const int number = rtcm::MessageNumber(p);
        if (const auto s = rtcm::DecodeStationPosition(p)) {
            ++positions;
            EXPECT_EQ(number, 1006);
            EXPECT_NEAR(s->ecef.x, o.shaping.position.x, 1e-4);
            EXPECT_EQ(s->stationId, 2001);  // the stream's own
            continue;
        }
        EXPECT_EQ(rtcm::MsmKind(number), 4) << number;
    }
    EXPECT_EQ(positions, 1);
}

}  // namespace
}  // namespace ntriptest
