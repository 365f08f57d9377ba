#pragma once
// StreamDecoding: the input's chunks into the stream monitor, decoded in bursts. A chunk that
// comes long after the last decode (a station sending once a second) is decoded at once. One
// that follows within kBatchWindow is held with the ones after it and the whole batch is
// decoded when the window ends, or sooner when the batch is full: a fast stream pays the
// decoder's cold start once per window instead of once per chunk, and nothing waits longer
// than the window. Readers see every chunk fed so far: Monitor() decodes what is held first.
// A chunk fed while a delivery batch is open (platform/DeliveryBatch) has its send still to
// come: what would be decoded at once is decoded when the batch closes, after the send.
// Window thread only; the loop must outlive this object.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/EventLoop.h"
#include "rtcm/ChunkBatch.h"
#include "rtcm/StreamMonitor.h"

namespace app {

class StreamDecoding {
  public:
    using Clock = std::function<rtcm::TimePoint()>;
    static constexpr std::chrono::milliseconds kBatchWindow{100};

    // clock is read when the window ends; it must outlive this object (tests replace the
    // function it holds).
    StreamDecoding(platform::EventLoop& loop, const Clock& clock);
    ~StreamDecoding();
    StreamDecoding(const StreamDecoding&) = delete;
    StreamDecoding& operator=(const StreamDecoding&) = delete;

    void Feed(std::span<const std::uint8_t> bytes, rtcm::TimePoint now);
    // Everything fed so far, decoded.
    const rtcm::StreamMonitor& Monitor();
    // Forgets everything, held chunks included (a new run).
    void Reset();
    // Called after chunks were decoded on their arrival or at the end of a window; not for
    // the decoding that Monitor() does for its reader.
    void OnDecoded(std::function<void()> callback) { m_onDecoded = std::move(callback); }

  private:
    // Inside a delivery batch: holds a chunk due now until the batch's close (after its
    // send); false when the batch has no room for it.
    bool HoldUntilDeliveryEnds(std::span<const std::uint8_t> bytes, rtcm::TimePoint now);
    void DecodeHeld();
    void Decoded(rtcm::TimePoint now);
    void ArmWindowTimer(rtcm::TimePoint now);
    void StopWindowTimer();

    platform::EventLoop& m_loop;
    const Clock& m_clock;
    rtcm::StreamMonitor m_monitor;
    std::unique_ptr<rtcm::ChunkBatch> m_batch;  // made when a fast stream first needs it
    std::optional<rtcm::TimePoint> m_lastDecode;
    platform::EventLoop::TimerId m_windowTimer = 0;
    bool m_decodeAtBatchClose = false;
    std::function<void()> m_onDecoded;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // for work left to a batch
};

}  // namespace app
