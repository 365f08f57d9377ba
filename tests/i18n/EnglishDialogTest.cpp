// With the English catalog, nothing the dialogs show holds Chinese: every control of the
// main dialog, the About box, the extra outputs and the stream view, the red lines, the
// menu, and the texts of every state the dialogs can show. On the epoll loop, no window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/BytesPerSecondPlot.h"
#include "app/DialogTexts.h"
#include "app/ExtraOutputsDlg.h"
#include "app/ExtraOutputsResource.h"
#include "app/LinkResource.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "app/StreamTexts.h"
#include "app/StreamViewResource.h"
#include "controls/ComboBox.h"
#include "controls/DC.h"
#include "controls/ListBox.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "platform/TlsSession.h"
#include "tests/i18n/ChineseText.h"
#include "tests/i18n/LanguageScope.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/ViewFactoryScope.h"
#include "tools/DemoStream.h"

namespace {

using namespace std::chrono_literals;
using namespace platform;
using i18ntest::HasChinese;

// Every text a dialog's controls hold: captions, control texts, combo and list items.
std::vector<std::string> ShownTexts(const CDialog& dlg) {
    std::vector<std::string> texts{dlg.Template().caption};
    for (std::size_t i = 0; i < dlg.Template().controls.size(); ++i) {
        const CControl* control = dlg.ItemAt(i);
        if (!control) continue;
        texts.push_back(control->GetWindowText());
        if (const auto* combo = dynamic_cast<const CComboBox*>(control)) {
            for (int k = 0; k < combo->GetCount(); ++k) texts.push_back(combo->GetLBText(k));
        }
        if (const auto* list = dynamic_cast<const CListBox*>(control)) {
            for (int k = 0; k < list->GetCount(); ++k) texts.push_back(list->GetText(k));
        }
        if (const auto* tabs = dynamic_cast<const CTabCtrl*>(control)) {
            texts.insert(texts.end(), tabs->Items().begin(), tabs->Items().end());
        }
    }
    return texts;
}

// The texts drawn through the drawing interface.
class TextDC : public CDC {
  public:
    std::vector<std::string> texts;
    void FillSolidRect(const CRect&, COLORREF) override {}
    COLORREF SetTextColor(COLORREF colour) override { return colour; }
    int SetBkMode(int mode) override { return mode; }
    int DrawText(const std::string& text, CRect& rect, unsigned format) override {
        if (format & DT_CALCRECT) {
            rect.right = rect.left + 7 * static_cast<int>(text.size());
        } else {
            texts.push_back(text);
        }
        return 14;
    }
    void DrawFocusRect(const CRect&) override {}
    COLORREF GetSysColor(int) const override { return 0; }
};

class EnglishDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDirectory(m_dir.Str());
        m_dlg = std::make_unique<app::CStelvaneDlg>(&m_loop);
        m_dlg->m_listSerialPorts = [] { return std::vector<std::string>{"COM33 (/dev/ttyUSB0)"}; };
        m_dlg->m_streamClock = [this] { return m_now; };
        ASSERT_TRUE(m_dlg->Create());
    }
    void TearDown() override { m_dlg->DestroyWindow(); }

    // Twelve seconds of the demo station's stream (every system, position, antenna,
    // receiver), then a stream that is not RTCM 3.
    void ReceiveStream() {
        for (long second = 0; second < 12; ++second, m_now += 1s) {
            const auto epoch = std::chrono::system_clock::time_point{} + 1700000000s + 1s * second;
            Receive(tools::MakeDemoStationSecond(epoch, second));
        }
    }
    void Receive(const std::string& bytes) {
        m_dlg->SendMessage(WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(bytes.data()),
                           static_cast<LPARAM>(bytes.size()));
    }

    // Adds what a shown text holds, with where it was seen, when it holds Chinese.
    void Check(const std::string& where, const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            if (HasChinese(text)) m_chinese.push_back(where + ": " + text);
        }
    }

    i18ntest::LanguageScope m_english{Language::kEnglish};
    EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    rtcm::TimePoint m_now = rtcm::TimePoint{} + 1000h;
    std::unique_ptr<app::CStelvaneDlg> m_dlg;
    std::vector<std::string> m_chinese;
};

TEST_F(EnglishDialogTest, NoDialogShowsChinese) {
    Check("main dialog at start", ShownTexts(*m_dlg));
    for (const MenuItem& item : m_dlg->GetSystemMenu()->Items()) Check("menu", {item.text});
    EXPECT_EQ(m_dlg->GetDlgItem(app::IDC_MOUNT_POINT)->GetWindowText(),
              "Select a mount point or update the list");

    ReceiveStream();
    for (int code :
         {CHANNEL_EVENT_USER_JOINED, CHANNEL_EVENT_USER_LEFT, CHANNEL_EVENT_CONNECTION_LOST}) {
        m_dlg->SendMessage(WM_CHANNEL_EVENT, static_cast<WPARAM>(code), 0);
    }
    m_dlg->ControlNotified(app::IDC_STREAM_VIEW, BN_CLICKED);
    ASSERT_TRUE(m_dlg->m_pStreamView);
    Check("stream view", ShownTexts(*m_dlg->m_pStreamView));
    Check("stream summary", {app::StreamSummaryLine(m_dlg->StreamMonitor(), m_now)});
    TextDC dc;
    DRAWITEMSTRUCT item;
    item.pDC = &dc;
    item.rcItem = {0, 0, 602, 216};
    m_dlg->m_pStreamView->m_plot.DrawItem(&item);
    ASSERT_FALSE(dc.texts.empty());
    Check("plot", dc.texts);

    // Rows of the extra outputs: one enabled without a run, one switched off; and a local
    // output switched off. The link dialog is opened from the connection options.
    m_dlg->m_extraSettings.outputs = {{1, "127.0.0.1", "2101", "u", "p", "A"},
                                      {0, "127.0.0.1", "2101", "u", "p", "B"}};
    m_dlg->m_extraSettings.localOutputs.resize(1);
    m_dlg->m_extraSettings.localOutputs[0].bEnabled = 0;
    std::vector<std::string> modal;
    testsupport::ViewFactoryScope view([&](CDialog& dialog) {
        const auto texts = ShownTexts(dialog);
        modal.insert(modal.end(), texts.begin(), texts.end());
        if (dialog.Template().id == app::IDD_EXTRA_OUTPUTS) {
            dialog.ControlNotified(app::IDC_LINK_MAIN, BN_CLICKED);
        }
        dialog.EndDialog(IDCANCEL);
    });
    m_dlg->SendMessage(WM_SYSCOMMAND, app::IDM_ABOUTBOX, 0);
    m_dlg->ControlNotified(app::IDC_EXTRA_OUTPUTS, BN_CLICKED);
    EXPECT_GT(modal.size(), 80u) << "the About box and the extra outputs were shown";
    Check("About box and extra outputs", modal);

    Check("main dialog after a run", ShownTexts(*m_dlg));
    EXPECT_EQ(m_dlg->m_listRecv.GetText(m_dlg->m_listRecv.GetCount() - 1), "Connection lost");
    EXPECT_TRUE(m_chinese.empty()) << ::testing::PrintToString(m_chinese);
}

TEST_F(EnglishDialogTest, NoStateTextIsChinese) {
    using State = uplink::ExtraUplink::State;
    using Failure = uplink::ExtraUplink::Failure;
    for (State state : {State::kStopped, State::kAwaitingData, State::kConnecting,
                        State::kLoggingIn, State::kConnected, State::kWaiting}) {
        for (Failure failure :
             {Failure::kNone, Failure::kUnreachable, Failure::kRefused, Failure::kLost}) {
            uplink::ExtraUplink::Status status;
            status.state = state;
            status.lastFailure = failure;
            Check("extra output state", {app::ExtraStateText(status, {})});
        }
    }
    for (int failure = static_cast<int>(TlsFailure::kNone);
         failure <= static_cast<int>(TlsFailure::kModule); ++failure) {
        Check("TLS failure", {TlsFailureText(static_cast<TlsFailure>(failure))});
    }
    for (long long ms : {0LL, 9949LL, 12000LL, 200000LL, 8000000LL}) {
        Check("duration", {app::DurationText(rtcm::Milliseconds(ms))});
    }
    // Nothing received yet, then a stream that is not RTCM 3.
    const auto& monitor = m_dlg->StreamMonitor();
    Check("empty stream",
          {app::StationText(monitor.Station()), app::SatellitesText(monitor),
           app::HealthText(monitor, m_now), app::StreamSummaryLine(monitor, m_now)});
    Receive(std::string(9000, 'x'));
    Check("not RTCM 3", {app::HealthText(monitor, m_now), app::StreamSummaryLine(monitor, m_now)});
    EXPECT_TRUE(m_chinese.empty()) << ::testing::PrintToString(m_chinese);
}

}  // namespace
