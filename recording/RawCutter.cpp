#include "recording/RawCutter.h"

#include "rtcm/Messages.h"

namespace recording {

std::uint64_t RawCutter::SettledBytes() const {
    const auto& c = m_scanner.Counters();
    return c.frameBytes + c.foreignBytes + c.otherBytes;
}

void RawCutter::OnFrame(std::span<const std::uint8_t> payload) {
    if (m_frameTap) m_frameTap(payload);
    const std::uint64_t end = SettledBytes() - m_chunkStart;
    if (!m_firstFrameEnd) m_firstFrameEnd = end;
    // The last observation message of an epoch says no more follow: one epoch has ended.
    const int number = rtcm::MessageNumber(payload);
    if (!rtcm::MsmKind(number) && !rtcm::IsLegacyObservation(number)) return;
    const auto header = rtcm::DecodeObservationHeader(payload);
    if (!header || header->moreFollow) return;
    ++(m_firstFrameEnd && end > *m_firstFrameEnd ? m_epochsAfter : m_epochsBefore);
}

void RawCutter::Take(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (bytes.empty()) return;
    const Clock::time_point period = PeriodStart(now, m_period);
    if (m_open && period != *m_open) m_due = period;

    // Where a cut may fall in this chunk: at its start when no frame is open across it,
    // else at the end of the first frame completed in it.
    const bool openFrame = m_scanner.PendingBytes() > 0 && m_scanner.Counters().frames > 0;
    m_chunkStart = SettledBytes() + m_scanner.PendingBytes();
    m_firstFrameEnd.reset();
    m_epochsBefore = m_epochsAfter = 0;
    m_scanner.Feed(bytes);

    if (!m_open) {
        m_open = period;
        m_sink.OpenFile(period);
        m_sink.WriteFile(bytes);
        m_epochs += m_epochsBefore + m_epochsAfter;
        return;
    }
    std::optional<std::size_t> cut;
    if (m_due) {
        if (!openFrame) {
            cut = 0;
        } else if (m_firstFrameEnd) {
            cut = static_cast<std::size_t>(*m_firstFrameEnd);
        } else if (m_scanner.PendingBytes() == 0) {
            cut = bytes.size();  // the open frame proved false: the chunk's end is clear
        }
    }
    if (!cut) {
        m_sink.WriteFile(bytes);
        m_epochs += m_epochsBefore + m_epochsAfter;
        return;
    }
    if (*cut > 0) m_sink.WriteFile(bytes.first(*cut));
    const bool epochsBeforeCut = *cut > 0;
    m_epochs += epochsBeforeCut ? m_epochsBefore : 0;
    m_sink.CloseFile(m_epochs);
    m_epochs = epochsBeforeCut ? m_epochsAfter : m_epochsBefore + m_epochsAfter;
    m_open = *m_due;
    m_due.reset();
    m_sink.OpenFile(*m_open);
    if (*cut < bytes.size()) m_sink.WriteFile(bytes.subspan(*cut));
}

void RawCutter::OnTick(Clock::time_point now) {
    if (!m_open || PeriodStart(now, m_period) == *m_open) return;
    if (m_scanner.PendingBytes() > 0 && m_scanner.Counters().frames > 0) return;
    Finish();
}

void RawCutter::Finish() {
    if (m_open) m_sink.CloseFile(m_epochs);
    m_open.reset();
    m_due.reset();
    m_epochs = 0;
    m_scanner.Reset();
}

}  // namespace recording
