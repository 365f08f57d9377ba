// A caster that stops reading, met by the uplink itself (the stall time is a constructor
// parameter the dialog keeps at its default of half a minute). Whole frames are handed to
// it as input chunks, so every drop shows as missing frames, never as a cut one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "tests/faults/LoopCaster.h"
#include "tests/faults/SequencedFrames.h"
#include "uplink/CStaticReferenceStation_Client.h"
#include "uplink/SendJob.h"
#include "uplink/WorkerThread.h"

namespace faulttest {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

class UplinkStall : public ::testing::Test {
  protected:
    // The stall time is short here, so that a stalled caster fails the send within the test.
    explicit UplinkStall(UplinkTimeouts timeouts = UplinkTimeouts{5000ms, 3000ms})
        : m_uplink(&m_loop, timeouts) {
        m_status.OnMessage(WM_UPLINK_STATUS, [this](WPARAM w, LPARAM) -> LRESULT {
            m_texts.emplace_back(reinterpret_cast<const char*>(w));
            return 0;
        });
        ServerInfo info;
        info.strServerIP = "127.0.0.1";
        info.nServerPort = static_cast<int>(m_caster.Port());
        info.strUser = "station";
        info.strPassword = "secret";
        info.strMountpoint = "STALL";
        m_uplink.SetServerInfo(info);
        m_uplink.m_hStatusWnd = m_status.GetSafeHwnd();
        m_uplink.m_nStatusMsg = WM_UPLINK_STATUS;
    }
    ~UplinkStall() override {
        m_uplink.m_bAutoConnect = 0;
        m_uplink.Close();
        EXPECT_TRUE(m_loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    bool WaitFor(const std::function<bool()>& pred) { return m_loop.RunUntil(pred, kBound); }
    // Hands frames to the uplink as the dialog would, while it is connected.
    void Feed(int frames) {
        for (int i = 0; i < frames; ++i) {
            const std::string frame = SequencedFrame(m_nextSeq++);
            if (m_uplink.IsConnected()) {
                m_uplink.SendData(reinterpret_cast<const BYTE*>(frame.data()),
                                  static_cast<int>(frame.size()));
            }
            m_maxQueued = std::max(m_maxQueued, m_uplink.QueuedBytes());
        }
    }
    bool Said(const std::string& part) const {
        for (const auto& text : m_texts) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    platform::EpollLoop m_loop;
    LoopCaster m_caster{m_loop};
    platform::MessageTarget m_status{&m_loop};
    CStaticReferenceStation_Client m_uplink;
    std::vector<std::string> m_texts;
    std::uint32_t m_nextSeq = 0;
    std::size_t m_maxQueued = 0;
};

TEST_F(UplinkStall, QueueStaysBoundedDropsWholeOldChunksThenTheStallClosesAndItReconnects) {
    ASSERT_TRUE(m_uplink.Start());
    ASSERT_TRUE(WaitFor([&] { return m_uplink.LoginAccepted(); }));
    Feed(200);
    ASSERT_TRUE(WaitFor([&] { return m_caster.DataSize(0) > 50000; }));

    m_caster.StopReading();
    // About 2 MiB more than the caster takes: the socket buffers fill, then the queue.
    while (m_uplink.IsConnected() && m_uplink.DroppedBytes() < 2 * SendJob::kMaxQueuedBytes) {
        Feed(100);
        m_loop.RunUntil([] { return false; }, 1ms);
    }
    EXPECT_LE(m_maxQueued, SendJob::kMaxQueuedBytes);
    EXPECT_GT(m_uplink.DroppedBytes(), 0u);
    EXPECT_TRUE(Said("发送缓冲区已满")) << "the first drop is told once";

    // No progress for the stall time: the send fails and the connection closes.
    ASSERT_TRUE(WaitFor([&] { return !m_uplink.IsConnected(); }));
    EXPECT_TRUE(Said("发送失败")) << (m_texts.empty() ? "" : m_texts.back());
    EXPECT_EQ(m_uplink.QueuedBytes(), 0u);

    m_caster.ResumeReading();
    for (int tick = 0; tick < 11; ++tick) m_uplink.OnReconnectTimer();
    ASSERT_TRUE(WaitFor([&] { return m_uplink.LoginAccepted(); }));
    Feed(200);
    ASSERT_TRUE(WaitFor([&] { return m_caster.DataSize(1) > 50000; }));

    std::size_t frames = 0;
    EXPECT_EQ(CheckSessions(m_caster.Sessions(), &frames), "");
    EXPECT_LT(frames, m_nextSeq) << "the stall must have cost frames";
}

// A caster that pauses for less than the stall time: the queue's marks, not a failed send.
class UplinkCongestion : public UplinkStall {
  protected:
    UplinkCongestion() : UplinkStall(UplinkTimeouts{5000ms, 60000ms}) {}
};

TEST_F(UplinkCongestion, QueueAboveHighWaterIsCongestedUntilTheSenderDrainsItAndSaysSoOnce) {
    int drained = 0;
    m_uplink.m_onDrained = [&] { ++drained; };
    ASSERT_TRUE(m_uplink.Start());
    ASSERT_TRUE(WaitFor([&] { return m_uplink.LoginAccepted(); }));

    m_caster.StopReading();
    // The socket buffers fill first; the mark comes once the queue holds more than it allows.
    while (!m_uplink.IsCongested() && m_uplink.QueuedBytes() < SendJob::kMaxQueuedBytes) {
        Feed(50);
        m_loop.RunUntil([] { return false; }, 1ms);
    }
    ASSERT_TRUE(m_uplink.IsCongested());
    EXPECT_GT(m_uplink.QueuedBytes(), SendJob::kHighWaterBytes);
    EXPECT_EQ(m_uplink.DroppedBytes(), 0u) << "the mark comes well before the bound";
    EXPECT_EQ(drained, 0);

    m_caster.ResumeReading();
    ASSERT_TRUE(WaitFor([&] { return drained > 0; }));
    EXPECT_FALSE(m_uplink.IsCongested());
    EXPECT_LE(m_uplink.QueuedBytes(), SendJob::kLowWaterBytes);
    ASSERT_TRUE(WaitFor([&] { return m_uplink.QueuedBytes() == 0; }));
    EXPECT_EQ(drained, 1);

    // Every frame fed reaches the caster: the bytes first (cheap to poll), then the check.
    std::size_t fed = 0;
    for (std::uint32_t seq = 0; seq < m_nextSeq; ++seq) fed += SequencedFrame(seq).size();
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_caster.DataSize(0) >= fed; }, 60s))
        << m_caster.DataSize(0) << " of " << fed << " bytes";
    std::size_t frames = 0;
    EXPECT_EQ(CheckSessions(m_caster.Sessions(), &frames), "");
    EXPECT_EQ(frames, m_nextSeq);
    EXPECT_EQ(m_caster.SessionCount(), 1u);
}

}  // namespace
}  // namespace faulttest
