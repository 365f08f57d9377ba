#include "app/StreamDecoding.h"

#include <algorithm>

namespace app {

StreamDecoding::StreamDecoding(platform::EventLoop& loop, const Clock& clock)
    : m_loop(loop), m_clock(clock) {}

StreamDecoding::~StreamDecoding() {
    StopWindowTimer();
}

void StreamDecoding::Feed(std::span<const std::uint8_t> bytes, rtcm::TimePoint now) {
    if (bytes.empty()) return;
    const bool held = m_batch && !m_batch->Empty();
    if (!held && (!m_lastDecode || now - *m_lastDecode >= kBatchWindow)) {
        m_monitor.Feed(bytes, now);
        Decoded(now);
        return;
    }
    if (!m_batch) m_batch = std::make_unique<rtcm::ChunkBatch>();
    if (!m_batch->Fits(bytes.size())) {
        DecodeHeld();
        m_monitor.Feed(bytes, now);
        Decoded(now);
        return;
    }
    m_batch->Add(bytes, now);
    if (m_windowTimer == 0) ArmWindowTimer(now);
}

const rtcm::StreamMonitor& StreamDecoding::Monitor() {
    DecodeHeld();
    return m_monitor;
}

void StreamDecoding::Reset() {
    StopWindowTimer();
    if (m_batch) m_batch->Clear();
    m_monitor.Reset();
    m_lastDecode.reset();
}

void StreamDecoding::DecodeHeld() {
    StopWindowTimer();
    if (m_batch && !m_batch->Empty()) m_batch->DrainInto(m_monitor);
}

void StreamDecoding::Decoded(rtcm::TimePoint now) {
    m_lastDecode = now;
    if (m_onDecoded) m_onDecoded();
}

void StreamDecoding::ArmWindowTimer(rtcm::TimePoint now) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*m_lastDecode + kBatchWindow - now);
    m_windowTimer = m_loop.AddTimer(std::max(left, std::chrono::milliseconds(1)), [this] {
        DecodeHeld();
        Decoded(m_clock());
    });
}

void StreamDecoding::StopWindowTimer() {
    if (m_windowTimer == 0) return;
    m_loop.RemoveTimer(m_windowTimer);
    m_windowTimer = 0;
}

}  // namespace app
