#pragma once
// Prints the stream summary of the main dialog's stream monitor: one line when the set of
// message numbers or the station's position changes, and one every period while data
// comes. A period of zero prints nothing. Looks each time the dialog has decoded input
// chunks, the only moment either can change, and sets a timer only for a periodic line
// that falls due after the last of them; lives on the dialog's window thread and reads the
// dialog only there.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/EventLoop.h"
#include "rtcm/StreamMonitor.h"
#include "service/ConsoleReporter.h"

namespace app {
class CStelvaneDlg;
}

namespace service {

class StreamSummaryPrinter {
  public:
    StreamSummaryPrinter(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                         std::chrono::milliseconds period);
    ~StreamSummaryPrinter();
    StreamSummaryPrinter(const StreamSummaryPrinter&) = delete;
    StreamSummaryPrinter& operator=(const StreamSummaryPrinter&) = delete;

  private:
    // What a change line is printed for: the message numbers and the station position.
    struct Shape {
        std::vector<int> numbers;
        std::optional<std::int64_t> x, y, z;  // 0.1 mm units
        int stationId = -1;
        bool operator==(const Shape&) const = default;
    };
    static Shape ShapeOf(const rtcm::StreamMonitor& monitor);
    void Check();
    void StopDueTimer();

    app::CStelvaneDlg& m_dlg;
    ConsoleReporter& m_reporter;
    std::chrono::milliseconds m_period;
    platform::EventLoop::TimerId m_dueTimer = 0;
    Shape m_printed;
    rtcm::TimePoint m_lastLine{};
    std::uint64_t m_bytesAtLastLine = 0;
};

}  // namespace service
