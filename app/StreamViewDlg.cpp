#include "app/StreamViewDlg.h"

#include "app/StreamTexts.h"
#include "app/StreamViewResource.h"
#include "platform/Translate.h"

namespace app {

using namespace platform;

namespace {

ControlTemplate Label(int id, std::string text, DialogUnits pos, unsigned style = 0) {
    return {id, ControlKind::Label, style, std::move(text), {}, pos};
}

ControlTemplate Group(std::string text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::GroupBox, 0, std::move(text), {}, pos};
}

DialogTemplate MakeStreamViewTemplate() {
    const unsigned listStyle = LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY |
                               LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
    DialogTemplate t;
    t.id = IDD_STREAM_VIEW;
    t.caption = Tr("数据流");
    t.cx = 340;
    t.cy = 330;
    t.fontPointSize = 9;
    t.controls = {
        Group(Tr("基准站"), {7, 3, 326, 52}),
        Label(IDC_STREAM_STATION, "", {14, 14, 312, 38}),
        Group(Tr("电文"), {7, 58, 326, 112}),
        {IDC_STREAM_MESSAGES, ControlKind::ListBox, listStyle, {}, {}, {14, 69, 312, 96}},
        Group(Tr("卫星"), {7, 173, 190, 66}),
        Label(IDC_STREAM_SATELLITES, "", {14, 184, 180, 52}),
        Group(Tr("状态"), {203, 173, 130, 66}),
        Label(IDC_STREAM_HEALTH, "", {210, 184, 120, 52}),
        Group(Tr("每秒字节数（最近 10 分钟）"), {7, 242, 326, 82}),
        Label(IDC_STREAM_PLOT, "", {14, 253, 312, 66}, SS_OWNERDRAW),
    };
    return t;
}

}  // namespace

DialogTemplate StreamViewDialogTemplate() {
    return MakeStreamViewTemplate();
}

CStreamViewDlg::CStreamViewDlg(StreamDecoding& decoding, Clock clock, EventLoop* loop)
    : CDialog(StreamViewDialogTemplate(), loop), m_decoding(decoding), m_clock(std::move(clock)) {
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
        if (id == IDT_STREAM_REFRESH && m_open) Refresh();
        return LRESULT{0};
    });
}

CStreamViewDlg::~CStreamViewDlg() {
    if (m_open) KillTimer(IDT_STREAM_REFRESH);
    m_view.reset();
    DestroyWindow();
}

void CStreamViewDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_STREAM_STATION, m_staticStation);
    DDX_Text(pDX, IDC_STREAM_STATION, m_strStation);
    DDX_Control(pDX, IDC_STREAM_MESSAGES, m_listMessages);
    DDX_Control(pDX, IDC_STREAM_SATELLITES, m_staticSatellites);
    DDX_Text(pDX, IDC_STREAM_SATELLITES, m_strSatellites);
    DDX_Control(pDX, IDC_STREAM_HEALTH, m_staticHealth);
    DDX_Text(pDX, IDC_STREAM_HEALTH, m_strHealth);
    DDX_Control(pDX, IDC_STREAM_PLOT, m_plot);
}

BOOL CStreamViewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    Refresh();
    return TRUE;
}

void CStreamViewDlg::Open() {
    if (!IsCreated()) Create();
    if (!m_view) m_view = MakeDialogView(*this);
    if (!m_open) {
        m_open = true;
        Refresh();
        SetTimer(IDT_STREAM_REFRESH, kStreamRefreshMs);
    }
    // Shown again, a hidden or buried window comes to the front.
    if (m_view) m_view->Show(*this);
}

void CStreamViewDlg::Close() {
    if (!m_open) return;
    m_open = false;
    KillTimer(IDT_STREAM_REFRESH);
    if (m_view) m_view->Hide(*this);
}

void CStreamViewDlg::Refresh() {
    if (!IsCreated()) return;
    const rtcm::TimePoint now = m_clock();
    const rtcm::StreamMonitor& monitor = m_decoding.Monitor();
    m_strStation = StationText(monitor.Station());
    m_strSatellites = SatellitesText(monitor);
    m_strHealth = HealthText(monitor, now);
    m_listMessages.Show(MessageRows(monitor, now));
    m_plot.SetSeries(monitor.ByteRates().Series(now));
    UpdateData(FALSE);
}

// Enter presses nothing here; Escape and the close box hide the window.
void CStreamViewDlg::OnOK() {}

void CStreamViewDlg::OnCancel() {
    Close();
}

}  // namespace app
