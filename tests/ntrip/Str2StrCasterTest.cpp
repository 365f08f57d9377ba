// RTKLIB's str2str as the input caster: the dialog fetches its table into the mount-point
// list and the cache, and after a restart relays the stream of the mount point offered from
// that cache to the output caster byte-exact, without the caster's answer header.
#include <string>

#include "tests/ntrip/NtripDialogFixture.h"
#include "tests/ntrip/Str2StrCaster.h"
#include "tools/Rtcm3Frames.h"

namespace ntriptest {
namespace {

constexpr const char* kStreamFields =
    "Berlin;RTCM 3.2;1004(1),1005(10);2;GPS+GLO;NET;DEU;52.52;13.40;0;0;sNTRIP;none;B;N;9600;"
    "misc";
constexpr const char* kEntry = "MOUNT/RTCM 3.2/GPS+GLO/NET";

TEST_F(NtripDialogTest, Str2StrTableFillsTheListAndItsStreamIsRelayedAfterARestart) {
    if (!Str2StrCaster::Installed()) {
        GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
    }
    Str2StrCaster peer("user", "pass", "MOUNT", kStreamFields);
    ASSERT_TRUE(peer.Ready()) << "str2str did not start: " << peer.Output();

    {
        auto dlg = OpenRelay(peer.CasterPort(), "", "user", "pass");
        PressStart(*dlg);
        ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        ASSERT_TRUE(WaitFor([&] { return dlg->m_bGetSourceTable == 0; }))
            << "no complete table; lines: " << ::testing::PrintToString(RedLines(*dlg));
        EXPECT_EQ(Entries(*dlg), WithPrompt({kEntry}));
        EXPECT_EQ(dlg->m_comboMountPoint.GetCurSel(), 1);
        EXPECT_TRUE(HasLine(*dlg, "获取源列表<1>完成!"));
        const std::string cache = testsupport::ReadFile(CachePath());
        EXPECT_TRUE(cache.starts_with("SOURCETABLE 200 OK\r\n")) << cache;
        EXPECT_TRUE(cache.ends_with(std::string("\r\nSTR;MOUNT;") + kStreamFields +
                                    "\r\nENDSOURCETABLE\r\n"))
            << cache;

        // The caster closes after its table, which ends the run; none of it was relayed.
        ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }));
        EXPECT_EQ(dlg->m_nOutputBytes, 0);
    }

    // A restart offers the cached entry; picking it asks for the stream.
    auto dlg = OpenRelay(peer.CasterPort(), kEntry, "user", "pass");
    EXPECT_EQ(Entries(*dlg), WithPrompt({kEntry}));
    PressStart(*dlg);
    EXPECT_EQ(dlg->m_comboMountPoint.GetCurSel(), 1);
    EXPECT_EQ(dlg->m_bGetSourceTable, 0);
    const std::string answerLine = "ICY 200 OK\r\n";
    ASSERT_TRUE(WaitFor([&] {
        return LoggedIn(*dlg) && dlg->m_nRecvBytes >= static_cast<int>(answerLine.size());
    })) << "str2str did not accept the stream request";
    const std::size_t session = m_output.Sessions() - 1;

    nettest::RawPeer source = nettest::RawPeer::Connect(peer.InputPort());
    ASSERT_GE(source.Fd(), 0);
    const std::string stream = tools::MakeRtcm3Burst(20000, 11);
    ASSERT_TRUE(source.SendAll(stream));

    ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(session) >= stream.size(); }))
        << "relayed " << m_output.DataSize(session) << " of " << stream.size();
    EXPECT_EQ(m_output.Data(session), stream);
    EXPECT_EQ(dlg->m_nRecvBytes, static_cast<int>(answerLine.size() + stream.size()));
    EXPECT_TRUE(RedLines(*dlg).empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
}  // namespace ntriptest
