#include "service/ConsoleView.h"

#include "app/StelvaneDlg.h"
#include "service/RecordingLines.h"

namespace service {

namespace {

// The receive list is never drawn here, and its lines of data are never read; the newest
// rows are kept for the dialog's own pending text line and for the event lines printed,
// both of which touch only the newest row. Each kept row is a line formatted per chunk.
constexpr int kListRowsKept = 8;

}  // namespace

ConsoleView::ConsoleView(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                         const RestartTimes& times, std::string webListen)
    : m_dlg(dlg),
      m_reporter(reporter),
      m_supervisor(dlg, reporter,
                   RestartPolicy(times.initialDelay, times.maxDelay, times.healthyRun)),
      m_webListen(std::move(webListen)) {}

ConsoleView::~ConsoleView() {
    m_web.reset();
    StopPrintingStatus();
}

void ConsoleView::Show(platform::CDialog&) {
    m_dlg.m_listRecv.SetRetainedRows(kListRowsKept);
    m_listPrinter = std::make_unique<ReceiveListPrinter>(m_dlg.m_listRecv, m_reporter);
    StartPrintingStatus();
    if (m_closing) return;
    m_supervisor.Begin();
    m_web = WebConsoleHost::Open(m_dlg, m_reporter, m_supervisor, m_webListen);
}

void ConsoleView::Hide(platform::CDialog&) {
    m_web.reset();
    m_supervisor.Stop();
    StopPrintingStatus();
    m_listPrinter.reset();
}

// Every status text the uplink sends is printed, the same text again included (a caster
// refusing every retry says so every time), so the tap sits on the message, not the label.
void ConsoleView::StartPrintingStatus() {
    if (m_statusHandler) return;
    m_statusHandler = m_dlg.GetMessageHandler(WM_UPLINK_STATUS);
    m_dlg.OnMessage(WM_UPLINK_STATUS, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        const char* text = reinterpret_cast<const char*>(wParam);
        if (text && *text) m_reporter.Report("uplink", text);
        return m_statusHandler ? m_statusHandler(wParam, lParam) : 0;
    });
    // The extra outputs' texts go by each output's name, so a reader tells the casters apart.
    m_dlg.m_onExtraOutputText = [this](const std::string& name, const std::string& text) {
        m_reporter.Report("output " + name, text);
    };
    m_dlg.m_alertWatch.m_onReport = [this](const std::string& line) {
        m_reporter.Report("alert", line);
    };
    m_dlg.m_onRecordingClosed = [this](const recording::ClosedFile& file) {
        m_reporter.Report("recording", RecordingClosedLine(file));
    };
    m_dlg.m_onLocalOutputText = [this](const std::string& name, const std::string& text) {
        m_reporter.Report("local " + name, text);
    };
}

void ConsoleView::StopPrintingStatus() {
    if (!m_statusHandler) return;
    m_dlg.OnMessage(WM_UPLINK_STATUS, m_statusHandler);
    m_statusHandler = {};
    m_dlg.m_onExtraOutputText = {};
    m_dlg.m_alertWatch.m_onReport = {};
    m_dlg.m_onRecordingClosed = {};
    m_dlg.m_onLocalOutputText = {};
}

void ConsoleView::Close() {
    if (m_closing) return;
    m_closing = true;
    // From now on a request is answered 503 without asking the dialog; the server stays
    // until the dialog has gone, for probes to see the station close.
    if (m_web) m_web->Close();
    m_supervisor.Stop();
    m_dlg.PostMessage(WM_CLOSE);
}

}  // namespace service
