// A network mount point: the input caster sends its stream only once the dialog has told it
// where the user is with a GGA sentence, after the request and then every GgaEvery seconds,
// in either protocol version, from a fixed position or from the stream's own station.
#include <chrono>
#include <ctime>
#include <string>

#include "app/GgaSentence.h"
#include "app/Resource.h"
#include "tests/ntrip/NtripDialogFixture.h"
#include "tools/Rtcm3Frames.h"

namespace ntriptest {
namespace {

const std::string kRtcm = tools::MakeRtcm3Burst(3000, 11);

// The sentence's parts a test can know: everything but the time, and a valid checksum.
void ExpectGga(const std::string& sentence, const std::string& position) {
    ASSERT_TRUE(sentence.starts_with("$GPGGA,")) << sentence;
    ASSERT_TRUE(sentence.ends_with("\r\n")) << sentence;
    const auto star = sentence.find('*');
    ASSERT_NE(star, std::string::npos);
    unsigned checksum = 0;
    for (std::size_t i = 1; i < star; ++i) checksum ^= static_cast<unsigned char>(sentence[i]);
    EXPECT_EQ(std::stoul(sentence.substr(star + 1, 2), nullptr, 16), checksum) << sentence;
    EXPECT_EQ(sentence.substr(17, position.size()), position) << sentence;
    // The UTC time of day, within a few seconds of now.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    const int sent = std::stoi(sentence.substr(7, 2)) * 3600 +
                     std::stoi(sentence.substr(9, 2)) * 60 + std::stoi(sentence.substr(11, 2));
    const int daySeconds = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
    const int apart = (daySeconds - sent + 86400) % 86400;
    EXPECT_LE(apart, 5) << sentence;
}

TEST_F(NtripDialogTest, NetworkMountPointRelaysOnceItHasTheGgaInEitherVersion) {
    WriteShortCache();
    struct Case {
        int version;
        std::string answer;
    };
    const Case cases[] = {
        {1, "ICY 200 OK\r\n"},
        {2, "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n\r\n"},
    };
    const std::string position = "3030.00000,N,11423.40000,E,1,12,1.0,25.000,M";
    const std::size_t ggaSize =
        app::BuildGgaSentence(*app::ParseGgaPosition("30.5,114.39,25"), {}).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto dlg = OpenRelay(m_input.Port(), kCachedEntries[0]);
        dlg->m_extraSettings.nInputNtripVersion = c.version;
        dlg->m_extraSettings.strGga = "fixed";
        dlg->m_extraSettings.strGgaPosition = "30.5,114.39,25";
        dlg->m_extraSettings.nGgaEvery = 2;
        PressStart(*dlg);
        std::optional<nettest::RawPeer> caster = m_input.Accept();
        ASSERT_TRUE(caster);
        ReadRequest(*caster);
        ExpectGga(caster->Read(ggaSize), position);

        // Only now does this caster answer and send the stream.
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
        ASSERT_TRUE(caster->SendAll(c.answer + kRtcm));
        const std::size_t session = m_output.Sessions() - 1;
        ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(session) >= kRtcm.size(); }));
        EXPECT_TRUE(m_output.Data(session) == kRtcm);

        // GgaEvery seconds bring the next sentence, and only one: the test ticks by itself.
        dlg->KillTimer(app::IDT_GGA);
        dlg->OnTimer(app::IDT_GGA);
        dlg->OnTimer(app::IDT_GGA);
        ExpectGga(caster->Read(ggaSize), position);
        EXPECT_FALSE(caster->HasData());
        dlg->OnStop();
    }
}

TEST_F(NtripDialogTest, GgaFromTheStreamWaitsForItsStationPosition) {
    WriteShortCache();
    auto dlg = OpenRelay(m_input.Port(), kCachedEntries[0]);
    dlg->m_extraSettings.strGga = "stream";
    dlg->m_extraSettings.nGgaEvery = 1;
    PressStart(*dlg);
    std::optional<nettest::RawPeer> caster = m_input.Accept();
    ASSERT_TRUE(caster);
    ReadRequest(*caster);
    dlg->KillTimer(app::IDT_GGA);
    dlg->OnTimer(app::IDT_GGA);
    EXPECT_FALSE(caster->HasData()) << "no station position yet: nothing to tell";

    ASSERT_TRUE(caster->SendAll("ICY 200 OK\r\n" + kRtcm));  // begins with a 1005 frame
    ASSERT_TRUE(WaitFor([&] { return dlg->StreamMonitor().Station().geodetic.has_value(); }));
    dlg->OnTimer(app::IDT_GGA);
    const rtcm::Geodetic station = *dlg->StreamMonitor().Station().geodetic;
    const std::string expected = app::BuildGgaSentence(station, std::chrono::system_clock::now());
    const std::string sentence = caster->Read(expected.size());
    ExpectGga(sentence, expected.substr(17, 26));
    dlg->OnStop();
}

}  // namespace
}  // namespace ntriptest
