// The stream view: the main dialog decodes every chunk whether the view is open or not, the
// view shows what was decoded and refreshes on its timer, its plot and table draw what the
// figures say. On the epoll loop with a fake clock; no window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/BytesPerSecondPlot.h"
#include "app/MessageTableList.h"
#include "app/StelvaneDlg.h"
#include "app/StreamTexts.h"
#include "app/StreamViewResource.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tools/DemoStream.h"

namespace {

using namespace std::chrono_literals;
using namespace platform;

const rtcm::TimePoint kStart = rtcm::TimePoint{} + 1000h;

class StreamViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDirectory(m_dir.Str());
        m_dlg = std::make_unique<app::CStelvaneDlg>(&m_loop);
        m_dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
        m_dlg->m_streamClock = [this] { return m_now; };
        ASSERT_TRUE(m_dlg->Create());
    }
    void TearDown() override { m_dlg->DestroyWindow(); }

    // A second of the demo station's stream, arriving now.
    void Receive(long second) {
        const auto epoch = std::chrono::system_clock::time_point{} + 1700000000s + 1s * second;
        const std::string bytes = tools::MakeDemoStationSecond(epoch, second);
        m_dlg->SendMessage(WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(bytes.data()),
                           static_cast<LPARAM>(bytes.size()));
    }

    EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    rtcm::TimePoint m_now = kStart;
    std::unique_ptr<app::CStelvaneDlg> m_dlg;
};

TEST_F(StreamViewTest, DecodesWhileClosedAndShowsItAllWhenOpened) {
    for (long second = 0; second < 12; ++second, m_now += 1s) Receive(second);
    EXPECT_FALSE(m_dlg->m_pStreamView) << "nothing is built before the button is pressed";

    m_dlg->ControlNotified(app::IDC_STREAM_VIEW, BN_CLICKED);
    ASSERT_TRUE(m_dlg->m_pStreamView);
    const app::CStreamViewDlg& view = *m_dlg->m_pStreamView;
    EXPECT_TRUE(view.IsOpen());
    EXPECT_NE(view.m_strStation.find("基准站 2001，坐标来自 1006 基准站坐标及天线高"),
              std::string::npos)
        << view.m_strStation;
    EXPECT_NE(view.m_strStation.find("TRIMBLE NETR9"), std::string::npos);
    EXPECT_NE(view.m_strSatellites.find("北斗：12 颗卫星 3 个信号"), std::string::npos)
        << view.m_strSatellites;
    EXPECT_NE(view.m_strSatellites.find("（1230）：有"), std::string::npos);
    EXPECT_NE(view.m_strHealth.find("数据：RTCM 3"), std::string::npos) << view.m_strHealth;
    // The heading and 1006, 1033, 1077, 1087, 1097, 1127, 1230.
    ASSERT_EQ(view.m_listMessages.GetCount(), 8);
    EXPECT_EQ(view.m_listMessages.GetText(3).substr(0, 18), "1077 GPS MSM7\t12\t1");
    EXPECT_EQ(view.GetDlgItem(app::IDC_STREAM_STATION)->GetWindowText(), view.m_strStation);
}

TEST_F(StreamViewTest, RefreshesOnItsTimerOnlyWhileOpen) {
    Receive(0);
    m_dlg->ControlNotified(app::IDC_STREAM_VIEW, BN_CLICKED);
    app::CStreamViewDlg& view = *m_dlg->m_pStreamView;
    const auto ageOf1077 = [&] {
        const std::string row = view.m_listMessages.GetText(3);
        return row.substr(0, row.rfind('\t', row.rfind('\t') - 1));
    };
    const std::string before = ageOf1077();
    m_now += 4s;
    view.SendMessage(WM_TIMER, app::IDT_STREAM_REFRESH);
    EXPECT_NE(ageOf1077(), before);
    EXPECT_NE(ageOf1077().find("4.0 秒"), std::string::npos) << ageOf1077();

    // Escape hides it; the timer no longer reads the monitor; the button shows it again.
    view.ControlNotified(IDCANCEL, BN_CLICKED);
    EXPECT_FALSE(view.IsOpen());
    m_now += 60s;
    view.SendMessage(WM_TIMER, app::IDT_STREAM_REFRESH);
    EXPECT_NE(ageOf1077().find("4.0 秒"), std::string::npos);
    m_dlg->ControlNotified(app::IDC_STREAM_VIEW, BN_CLICKED);
    EXPECT_TRUE(view.IsOpen());
    EXPECT_NE(ageOf1077().find("1 分 4 秒"), std::string::npos) << ageOf1077();
}

// Records what is drawn.
class RecordingDC : public CDC {
  public:
    struct Fill {
        CRect rect;
        COLORREF colour;
    };
    std::vector<Fill> fills;
    std::vector<std::pair<std::string, COLORREF>> texts;

    void FillSolidRect(const CRect& rect, COLORREF colour) override {
        fills.push_back({rect, colour});
    }
    COLORREF SetTextColor(COLORREF colour) override { return std::exchange(m_text, colour); }
    int SetBkMode(int mode) override { return mode; }
    int DrawText(const std::string& text, CRect& rect, unsigned format) override {
        if (format & DT_CALCRECT) {
            rect.right = rect.left + 7 * static_cast<int>(text.size());
            rect.bottom = rect.top + 14;
        } else {
            texts.emplace_back(text, m_text);
        }
        return 14;
    }
    void DrawFocusRect(const CRect&) override {}
    COLORREF GetSysColor(int) const override { return RGB(0, 0, 0); }

  private:
    COLORREF m_text = 0;
};

TEST(BytesPerSecondPlot, ScaleTopIsOneTwoOrFiveTimesAPowerOfTen) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 5}, {7, 10}, {1001, 2000}, {2000, 2000}, {48000, 50000}};
    for (const auto& [largest, top] : cases) {
        app::CBytesPerSecondPlot::Series series{};
        series[17] = largest;
        EXPECT_EQ(app::CBytesPerSecondPlot::ScaleTop(series), top) << largest;
    }
}

TEST(BytesPerSecondPlot, DrawsABarPerSecondInProportion) {
    app::CBytesPerSecondPlot plot;
    app::CBytesPerSecondPlot::Series series{};
    series[0] = 1000;   // the oldest second: full height on a scale of 1000
    series[599] = 500;  // now: half
    plot.SetSeries(series);
    RecordingDC dc;
    DRAWITEMSTRUCT item;
    item.pDC = &dc;
    item.rcItem = {0, 0, 602, 216};  // bars 1 px wide, 200 px high under the labels
    plot.DrawItem(&item);

    std::vector<CRect> bars;
    for (const auto& f : dc.fills) {
        if (f.colour == RGB(30, 110, 200)) bars.push_back(f.rect);
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].left, 1);
    EXPECT_EQ(bars[0].Height(), 199);
    EXPECT_EQ(bars[1].right, 601);
    EXPECT_EQ(bars[1].Height(), 99);
    ASSERT_FALSE(dc.texts.empty());
    EXPECT_EQ(dc.texts[0].first, "最高 1.0 kB/s，每格 1 分钟");
}

TEST(MessageTableList, LateRowsAreRedAndColumnsSplitAtTabs) {
    app::CMessageTableList list;
    ControlTemplate entry{1, ControlKind::ListBox, LBS_OWNERDRAWVARIABLE, {}, {}, {}};
    list.Create(entry, nullptr);
    list.Show({{1006, "1006 基准站坐标及天线高", "3", "10 秒", "35 秒", "63", true},
               {1077, "1077 GPS MSM7", "30", "1.0 秒", "0.2 秒", "9000", false}});
    ASSERT_EQ(list.GetCount(), 3);
    const auto drawRow = [&](int row) {
        RecordingDC dc;
        DRAWITEMSTRUCT item;
        item.itemID = row;
        item.pDC = &dc;
        item.rcItem = {0, 0, 500, 16};
        item.itemData = list.GetItemData(row);
        list.DrawItem(&item);
        return dc.texts;
    };
    const auto late = drawRow(1);
    ASSERT_EQ(late.size(), 6u);
    EXPECT_EQ(late[0].first, "1006 基准站坐标及天线高");
    EXPECT_EQ(late[5].first, "迟到");
    EXPECT_EQ(late[0].second, RGB(200, 0, 0));
    const auto onTime = drawRow(2);
    ASSERT_EQ(onTime.size(), 6u);
    EXPECT_EQ(onTime[5].first, "");
    EXPECT_EQ(onTime[0].second, RGB(0, 0, 0));
}

TEST(StreamTexts, DurationsAndCoordinates) {
    const std::pair<rtcm::Milliseconds, const char*> durations[] = {
        {0ms, "0.0 秒"},    {950ms, "0.9 秒"}, {9949ms, "9.9 秒"},   {9950ms, "10 秒"},
        {10499ms, "10 秒"}, {10s, "10 秒"},    {200s, "3 分 20 秒"}, {7380s, "2 小时 3 分"}};
    for (const auto& [d, text] : durations) EXPECT_EQ(app::DurationText(d), text);
    EXPECT_EQ(app::LatitudeText(-33.868820001), "33.86882000°S");
    EXPECT_EQ(app::LongitudeText(116.4074), "116.40740000°E");
    EXPECT_EQ(app::LongitudeText(-0.5), "0.50000000°W");
}

}  // namespace
