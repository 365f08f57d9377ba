/*
 * Connects the dialog's decoder to StreamSummaryTiming. After each decode, Check turns the monitor
 * into a Shape and asks the timing whether a line is due. If it is, Check prints the line and
 * records it; if not, it keeps one timer for the earliest NextDue, so that a line falling due
 * during silence still prints. With a period of zero or less, no callback is registered and
 * nothing prints.
 */
#include "service/StreamSummaryPrinter.h"

#include <algorithm>
#include <cmath>

#include "app/StelvaneDlg.h"
#include "app/StreamTexts.h"

namespace service {

StreamSummaryPrinter::StreamSummaryPrinter(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                                           std::chrono::milliseconds period)
    : m_dlg(dlg), m_reporter(reporter), m_period(period), m_timing(period, dlg.m_streamClock()) {
    if (m_period.count() <= 0) return;
    m_dlg.m_streamDecoding.OnDecoded([this] { Check(); });
}

StreamSummaryPrinter::~StreamSummaryPrinter() {
    // Unregisters only what the constructor registered, so the dialog never calls into a destroyed
    // printer, then removes any pending timer.
    if (m_period.count() > 0) m_dlg.m_streamDecoding.OnDecoded(nullptr);
    StopDueTimer();
}

void StreamSummaryPrinter::StopDueTimer() {
    if (m_dueTimer == 0) return;
    m_dlg.Loop().RemoveTimer(m_dueTimer);
    m_dueTimer = 0;
}

StreamSummaryPrinter::Shape StreamSummaryPrinter::ShapeOf(const rtcm::StreamMonitor& monitor) {
    Shape shape;
    for (const auto& [number, rate] : monitor.Messages()) {
        shape.numbers.push_back(number);
        shape.intervals.push_back(rate.Interval());
    }
    if (const auto& position = monitor.Station().position) {
        // Metres times 1e4, rounded, gives 0.1 mm units, so floating noise smaller than 0.05 mm
        // never counts as a new position. For example, 12.34567 m becomes 123457.
        shape.x = std::llround(position->ecef.x * 1e4);
        shape.y = std::llround(position->ecef.y * 1e4);
        shape.z = std::llround(position->ecef.z * 1e4);
        shape.stationId = position->stationId;
    }
    return shape;
}

void StreamSummaryPrinter::Check() {
    const rtcm::StreamMonitor& monitor = m_dlg.StreamMonitor();
    const rtcm::TimePoint now = m_dlg.m_streamClock();
    const std::uint64_t bytes = monitor.Health(now).totalBytes;
    Shape shape = ShapeOf(monitor);
    if (!m_timing.Due(shape, bytes, now)) {
        // A line may fall due later even if no chunk comes then.
        const std::optional<rtcm::TimePoint> next = m_timing.NextDue(bytes);
        // Rearms only when there is no timer or the new due time is earlier. A timer for a later
        // time would fire too late, while an earlier one reruns Check anyway.
        if (next && (m_dueTimer == 0 || *next < m_dueAt)) {
            StopDueTimer();
            m_dueAt = *next;
            // Rounded up and at least 1 ms, so a due time that has already passed fires on the
            // loop's next turn.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
            m_dueTimer =
                m_dlg.Loop().AddTimer(std::max(left, std::chrono::milliseconds(1)), [this] {
                    // The id is cleared before Check so that Check can arm a fresh timer.
                    StopDueTimer();
                    Check();
                });
        }
        return;
    }
    StopDueTimer();
    m_reporter.Report("stream", app::StreamSummaryLine(monitor, now));
    m_timing.Printed(std::move(shape), bytes, now);
}

}  // namespace service
