// Faults on the input's side of a running relay: the data source resets, a flood of
// connections beyond the server's one user, the process out of descriptors while a source
// connects, and a serial terminal that vanishes while data flow. The uplink stays logged in
// through all of them unless the run itself is stopped.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/channels_serial/SocatPtyPair.h"
#include "tests/faults/FaultFixture.h"
#include "tests/faults/ProcessProbe.h"

namespace faulttest {
namespace {

using Clock = std::chrono::steady_clock;

// A non-blocking connection attempt to a loopback port (the handshake may complete later).
platform::UniqueFd StartConnect(unsigned port) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
}

// True when the peer has ended the connection (end of stream, reset or refusal).
bool Ended(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

class InputFaults : public FaultFixture {
  protected:
    // A mode-1 run with its source streaming and the uplink logged in.
    void StartServerRun() {
        m_port = nettest::UnusedPort();
        OpenDialog(1, std::to_string(m_port));
        PressStart();
        m_source = ConnectSource(m_port);
        ASSERT_TRUE(m_source.Valid());
        m_pump.Attach(m_source.Get());
        ASSERT_TRUE(WaitLoggedIn()) << m_dlg->m_strUplinkStatus;
        ASSERT_TRUE(WaitSessionGrows(20000));
    }

    int EventLines(const std::string& text) const {
        int count = 0;
        for (int i = 0; i < m_dlg->m_listRecv.GetCount(); ++i) {
            if (m_dlg->m_listRecv.GetText(i) == text) ++count;
        }
        return count;
    }

    unsigned m_port = 0;
    platform::UniqueFd m_source;
};

TEST_F(InputFaults, SourceResetIsALeftClientAndTheNextSourceRelaysOnTheSameUplink) {
    ASSERT_NO_FATAL_FAILURE(StartServerRun());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        m_pump.Detach();
        Reset(m_source);
        ASSERT_TRUE(WaitFor([&] { return EventLines("有客户端断开") == round + 1; }));
        m_source = ConnectSource(m_port);
        m_pump.Attach(m_source.Get());
        ASSERT_TRUE(WaitFor([&] { return EventLines("有客户端接入") == round + 2; }));
        ASSERT_TRUE(WaitSessionGrows(20000));
    }
    EXPECT_EQ(m_caster.SessionCount(), 1u) << "an input fault must not touch the uplink";
    EXPECT_EQ(CheckCaster(), "");
}

TEST_F(InputFaults, FloodBeyondTheUserLimitIsTurnedAwayWhileTheSourceStreams) {
    ASSERT_NO_FATAL_FAILURE(StartServerRun());
    const std::size_t descriptors = OpenDescriptors();
    // In waves no larger than the listen backlog, so that no handshake waits for the
    // kernel's retransmission and the bound measures the server, not the SYN back-off.
    constexpr int kFlood = 200;
    constexpr std::size_t kWave = 4;
    std::vector<platform::UniqueFd> open;
    int started = 0;
    int ended = 0;
    ASSERT_TRUE(WaitFor([&] {
        std::erase_if(open, [&](const platform::UniqueFd& fd) {
            const bool gone = Ended(fd.Get());
            ended += gone ? 1 : 0;
            return gone;
        });
        while (started < kFlood && open.size() < kWave) {
            open.push_back(StartConnect(m_port));
            ++started;
        }
        return ended == kFlood;
    })) << ended
        << " of " << kFlood << " turned away";
    ASSERT_TRUE(WaitSessionGrows(20000));
    EXPECT_EQ(EventLines("有客户端接入"), 1);
    EXPECT_EQ(EventLines("有客户端断开"), 0);
    EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() == descriptors; }))
        << OpenDescriptors() << " descriptors open, " << descriptors << " before the flood";
    EXPECT_EQ(m_caster.SessionCount(), 1u);
    EXPECT_EQ(CheckCaster(), "");
}

// Descriptors run out while a source connects: the server turns it away instead of waking
// the loop for it over and over, and takes the next source once descriptors are back.
TEST_F(InputFaults, ServerOutOfDescriptorsNeitherSpinsNorStaysDeaf) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour checks that come with this build probe memory through a pipe;
    // without a descriptor to spare they take sound objects for broken ones.
    GTEST_SKIP() << "needs a build without the memory sanitizers";
#endif
    m_port = nettest::UnusedPort();
    OpenDialog(1, std::to_string(m_port));
    PressStart();
    ASSERT_TRUE(WaitLoggedIn());

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    platform::UniqueFd first = StartConnect(m_port);
    rlimit low = saved;
    low.rlim_cur = OpenDescriptors() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<platform::UniqueFd> fillers;
    for (;;) {
        platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!fd.Valid()) break;
        fillers.push_back(std::move(fd));
    }

    const auto cpuBefore = CpuTime();
    const bool turnedAway = WaitFor([&] { return Ended(first.Get()); }, 5s);
    WaitFor([] { return false; }, 500ms);  // the loop's behaviour meanwhile is the point
    const auto cpu = CpuTime() - cpuBefore;
    fillers.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_TRUE(turnedAway) << "the source waited for a descriptor that never came";
    EXPECT_LT(cpu, 300ms) << "the loop spun while descriptors were out";
    m_source = ConnectSource(m_port);
    m_pump.Attach(m_source.Get());
    EXPECT_TRUE(WaitFor([&] { return EventLines("有客户端接入") == 1; }));
    EXPECT_TRUE(WaitSessionGrows(20000));
    EXPECT_EQ(CheckCaster(), "");
}

TEST_F(InputFaults, SerialTerminalVanishingWhileDataFlowNeitherSpinsNorDelaysStop) {
    auto pair = std::make_unique<testsupport::SocatPtyPair>();
    ASSERT_TRUE(pair->Ready());
    OpenDialog(0, pair->PortPath());
    PressStart();
    ASSERT_EQ(m_dlg->m_bInputRunning, 1) << (m_boxes.Texts().empty() ? "" : m_boxes.Texts()[0]);
    m_pump.Attach(pair->FarFd());
    ASSERT_TRUE(WaitLoggedIn());
    ASSERT_TRUE(WaitSessionGrows(20000));

    pair->Stop();  // socat ends: both terminals hang up under the open port
    m_pump.Detach();
    const auto cpuBefore = CpuTime();
    WaitFor([] { return false; }, 1s);
    EXPECT_LT(CpuTime() - cpuBefore, 300ms) << "a thread spun on the vanished terminal";

    const auto stopStart = Clock::now();
    m_dlg->OnStop();
    EXPECT_LT(Clock::now() - stopStart, 1500ms) << "closing the vanished port took too long";
    EXPECT_EQ(CheckCaster(), "");

    // The terminal comes back (under a new name): the next Start relays again.
    pair = std::make_unique<testsupport::SocatPtyPair>();
    ASSERT_TRUE(pair->Ready());
    m_dlg->m_strComPort = pair->PortPath();
    PressStart();
    ASSERT_EQ(m_dlg->m_bInputRunning, 1);
    m_pump.Attach(pair->FarFd());
    ASSERT_TRUE(WaitLoggedIn());
    ASSERT_TRUE(WaitSessionGrows(20000));
    m_pump.Detach();
    EXPECT_EQ(CheckCaster(), "");
}

}  // namespace
}  // namespace faulttest
