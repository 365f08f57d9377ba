#include "app/StreamDecoding.h"

#include <algorithm>

#include "platform/DeliveryBatch.h"

namespace app {

StreamDecoding::StreamDecoding(platform::EventLoop& loop, const Clock& clock)
    : m_loop(loop), m_clock(clock) {}

StreamDecoding::~StreamDecoding() {
    StopWindowTimer();
}

void StreamDecoding::Feed(std::span<const std::uint8_t> bytes, rtcm::TimePoint now) {
    if (bytes.empty()) return;
    if (m_decodeAtBatchClose && m_batch->Fits(bytes.size())) {
        m_batch->Add(bytes, now);
        return;
    }
    const bool held = m_batch && !m_batch->Empty();
    if (!held && (!m_lastDecode || now - *m_lastDecode >= kBatchWindow)) {
        if (platform::DeliveryBatch::Open() && HoldUntilDeliveryEnds(bytes, now)) return;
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

bool StreamDecoding::HoldUntilDeliveryEnds(std::span<const std::uint8_t> bytes,
                                           rtcm::TimePoint now) {
    if (!m_batch) m_batch = std::make_unique<rtcm::ChunkBatch>();
    if (!m_batch->Fits(bytes.size())) return false;
    m_batch->Add(bytes, now);
    m_decodeAtBatchClose = true;
    platform::DeliveryBatch::AtClose([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired() || !m_decodeAtBatchClose) return;
        m_decodeAtBatchClose = false;
        DecodeHeld();
        Decoded(m_clock());
    });
    return true;
}

const rtcm::StreamMonitor& StreamDecoding::Monitor() {
    DecodeHeld();
    return m_monitor;
}

void StreamDecoding::Reset() {
    StopWindowTimer();
    m_decodeAtBatchClose = false;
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
