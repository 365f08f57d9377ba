// The NTRIP client input: its request and GGA sentences, the source-table retrieval and
// cache, and the separation of a caster's answer header from the stream that is relayed.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/GgaSentence.h"
#include "app/Ntrip2ClientRequest.h"
#include "app/NtripClientRequest.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using namespace platform;

namespace {

constexpr const char* kSourceTableCacheName = "sourcetable.dat";
// The first line of a source table in the first protocol version, with its line end.
constexpr std::string_view kFirstVersionTableLine = "SOURCETABLE 200 OK\r\n";

// The success lines of the first protocol version, which has no HTTP status line.
bool IsFirstVersionSuccess(std::string_view line) {
    return line.starts_with("ICY 200") || line.starts_with("SOURCETABLE 200");
}

std::string_view BytesView(const BYTE* bytes, int count) {
    if (!bytes || count <= 0) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)};
}

}  // namespace

bool CStelvaneDlg::SendNtripClientRequest() {
    m_strNetworkMountPoint = Trim(m_strNetworkMountPoint);
    const NtripRequestKind kind = ChooseNtripRequestKind(
        m_bGetSourceTable != 0, m_comboMountPoint.GetCurSel(), m_strNetworkMountPoint);
    if (kind == NtripRequestKind::kSourceTable) {
        m_bGetSourceTable = 1;
        m_SourceTable.Clear();
    }
    m_ntripAnswerFilter.Reset();
    m_bNtripTableRequest = kind == NtripRequestKind::kSourceTable;
    m_ntrip2Head.clear();
    m_bNtrip2BodyStarted = false;
    m_bNtrip2Failed = false;
    if (m_extraSettings.nInputNtripVersion == 2) {
        m_ntrip2Answer.emplace();
    } else {
        m_ntrip2Answer.reset();
    }

    const std::optional<std::string> request =
        m_ntrip2Answer ? BuildNtrip2ClientRequest(kind, m_strNetworkMountPoint, m_strNetworkUser,
                                                  m_strNetworkPassword, Trim(m_strNetworkIP),
                                                  AtoI(m_strNetworkPort), InputTls().has_value())
                       : BuildNtripClientRequest(kind, m_strNetworkMountPoint, m_strNetworkUser,
                                                 m_strNetworkPassword);
    if (!request) {
        AfxMessageBox(Tr(kNtripRequestTooLongText));
        m_NetClient.Disconnect();
        return false;
    }
    // A failed send closes the connection, and its report stops the run.
    if (m_NetClient.SendBytes(reinterpret_cast<const BYTE*>(request->data()),
                              static_cast<int>(request->size())) != TRUE) {
        return false;
    }
    m_bGgaDue = kind == NtripRequestKind::kStream && m_extraSettings.strGga != "off";
    m_nGgaSeconds = 0;
    if (m_bGgaDue) {
        SetTimer(IDT_GGA, kGgaTickMs, kTickLateMs);
        SendGga();
    }
    return true;
}

void CStelvaneDlg::SendGga() {
    std::optional<rtcm::Geodetic> position;
    if (m_extraSettings.strGga == "fixed") {
        position = ParseGgaPosition(m_extraSettings.strGgaPosition);
    } else if (m_extraSettings.strGga == "stream") {
        // Until the stream has carried its station position there is nothing to tell.
        position = StreamMonitor().Station().geodetic;
    }
    m_nGgaSeconds = 0;
    if (!position || !m_NetClient.IsConnected()) return;
    const std::string sentence = BuildGgaSentence(*position, std::chrono::system_clock::now());
    // A failed send closes the connection, and its report stops the run.
    m_NetClient.SendBytes(reinterpret_cast<const BYTE*>(sentence.data()),
                          static_cast<int>(sentence.size()));
}

void CStelvaneDlg::OnGgaTick(int seconds) {
    if (!m_bGgaDue || m_nCommType != 3 || !m_NetClient.IsConnected()) {
        // The connection has ended: the next request decides anew.
        m_bGgaDue = false;
        KillTimer(IDT_GGA);
        return;
    }
    m_nGgaSeconds += seconds;
    if (m_nGgaSeconds >= m_extraSettings.nGgaEvery) SendGga();
}

std::optional<TlsOptions> CStelvaneDlg::InputTls() const {
    if (m_nCommType != 3 || !m_extraSettings.bInputTls) return std::nullopt;
    return TlsOptions{m_extraSettings.strCaFile};
}

void CStelvaneDlg::OnNtripChannelData(const BYTE* bytes, int count) {
    if (!m_ntrip2Answer) {
        TakeFirstVersionChunk(bytes, count);
        return;
    }
    // The caster is alive even while it sends nothing but framing.
    m_nIdleSeconds = 0;
    if (m_bNtrip2Failed) return;
    const bool firstLinePending = m_ntrip2Answer->StatusLine().empty();
    if (firstLinePending) m_ntrip2Head.append(BytesView(bytes, count));
    const Ntrip2AnswerReader::Result result = m_ntrip2Answer->Feed(BytesView(bytes, count));
    if (firstLinePending && result.failure && IsFirstVersionSuccess(m_ntrip2Answer->StatusLine())) {
        // A caster of the first version answers in it whatever was asked: read it as such.
        const std::string head = std::move(m_ntrip2Head);
        m_ntrip2Head.clear();
        m_ntrip2Answer.reset();
        TakeFirstVersionChunk(reinterpret_cast<const BYTE*>(head.data()),
                              static_cast<int>(head.size()));
        return;
    }
    if (!m_ntrip2Answer->StatusLine().empty()) m_ntrip2Head.clear();
    TakeNtrip2Result(result);
}

void CStelvaneDlg::TakeFirstVersionChunk(const BYTE* bytes, int count) {
    RecordReceived(bytes, count);
    const bool fetching = m_bGetSourceTable != 0;
    OnSourceTableData(bytes, count);
    ForwardNtripStream(bytes, count, fetching);
}

void CStelvaneDlg::TakeNtrip2Result(const Ntrip2AnswerReader::Result& result) {
    if (!m_bNtrip2BodyStarted && m_ntrip2Answer->GetBody() != Ntrip2AnswerReader::Body::kUnknown) {
        m_bNtrip2BodyStarted = true;
        StartNtrip2Body();
        if (m_bNtrip2Failed) return;
    }
    if (!result.body.empty()) {
        const auto* body = reinterpret_cast<const BYTE*>(result.body.data());
        const int size = static_cast<int>(result.body.size());
        RecordReceived(body, size);
        if (m_bNtripTableRequest) {
            OnSourceTableData(body, size);
        } else {
            ForwardToUplink(body, size);
            DecodeStream(body, size);
        }
    }
    // Whatever comes after a failure cannot be read: the connection ends here.
    if (result.failure) {
        FailNtrip2Answer(*result.failure);
    }
}

void CStelvaneDlg::StartNtrip2Body() {
    const bool tableBody = m_ntrip2Answer->GetBody() == Ntrip2AnswerReader::Body::kSourceTable;
    if (m_bNtripTableRequest) {
        // The body is the table itself; the model starts a table at its status line.
        const std::string_view status = kFirstVersionTableLine;
        OnSourceTableData(reinterpret_cast<const BYTE*>(status.data()),
                          static_cast<int>(status.size()));
    } else if (tableBody) {
        // The caster offers its table instead of the stream: the mount point is not there.
        FailNtrip2Answer(ShownFailureLine(m_ntrip2Answer->StatusLine() + ", gnss/sourcetable"));
    }
}

// text: the caster's line as ShownFailureLine gives it, or a text of the program's own.
void CStelvaneDlg::FailNtrip2Answer(const std::string& text) {
    m_bNtrip2Failed = true;
    if (!text.empty()) {
        const char* format =
            m_bNtripTableRequest ? Tr("获取源列表失败: %s") : Tr("接入点请求失败: %s");
        AddEventLine(Format(format, text.c_str()));
    }
    // Reports the lost connection, which stops the run.
    m_NetClient.Disconnect();
}

void CStelvaneDlg::OnSourceTableData(const BYTE* bytes, int count) {
    if (m_bGetSourceTable == 0) return;
    switch (m_SourceTable.ParseData(BytesView(bytes, count))) {
        case CSourceTable::ParseResult::kAbandoned:
            AddEventLine(Tr("源列表过大，已放弃!"));
            return;
        case CSourceTable::ParseResult::kIgnored:
            return;
        case CSourceTable::ParseResult::kParsed:
            break;
    }
    if (m_SourceTable.State() == CSourceTable::kTableEnded) OnSourceTableComplete();
}

void CStelvaneDlg::OnSourceTableComplete() {
    m_bGetSourceTable = 0;
    m_comboMountPoint.ResetContent();
    m_comboMountPoint.SetWindowText("");
    m_comboMountPoint.AddString(Tr(kMountPointListPrompt));
    FillMountPointList();
    if (!m_SourceTable.SaveToFile()) {
        // The list works for this run; without the cache it is empty at the next start.
        AddEventLine(Format(Tr("保存源列表文件失败: %s"), m_SourceTable.FileName().c_str()));
    }
    if (m_comboMountPoint.GetCount() < 2) return;

    UpdateData(TRUE);
    m_strNetworkMountPoint = m_comboMountPoint.GetLBText(1);
    AddEventLine(
        Format(Tr("获取源列表<%d>完成!"), static_cast<int>(m_SourceTable.Streams().size())));
    UpdateData(FALSE);
}

void CStelvaneDlg::FillMountPointList() {
    for (const StreamDetails& stream : m_SourceTable.Streams()) {
        m_comboMountPoint.AddString(MountPointEntryText(stream));
    }
}

void CStelvaneDlg::ForwardNtripStream(const BYTE* bytes, int count, bool fetchingTable) {
    // A table fetch is answered with text only: none of it belongs in the output stream.
    if (fetchingTable || m_bNtripTableRequest) return;
    ForwardNtripAnswer(m_ntripAnswerFilter.Feed(BytesView(bytes, count)));
}

void CStelvaneDlg::OnNtripConnectionClosed() {
    if (m_ntrip2Answer) {
        if (!m_bNtrip2Failed) TakeNtrip2Result(m_ntrip2Answer->EndOfAnswer());
        return;
    }
    if (m_bNtripTableRequest) return;
    ForwardNtripAnswer(m_ntripAnswerFilter.EndOfAnswer());
}

void CStelvaneDlg::ForwardNtripAnswer(const StreamAnswerFilter::Result& result) {
    if (result.failure) {
        AddEventLine(Format(Tr("接入点请求失败: %s"), result.failure->c_str()));
    }
    if (result.forward.empty()) return;
    const auto* forward = reinterpret_cast<const BYTE*>(result.forward.data());
    const int size = static_cast<int>(result.forward.size());
    ForwardToUplink(forward, size);
    DecodeStream(forward, size);
}

void CStelvaneDlg::LoadSourceTableCache() {
    m_SourceTable.SetFileName(m_strAppDir + "/" + kSourceTableCacheName);
    // No cache yet is the usual first start; the list then offers entry 0 alone.
    m_SourceTable.LoadFromFile();
    FillMountPointList();
}

}  // namespace app
