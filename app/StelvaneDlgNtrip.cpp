// The NTRIP client input: its request, the source-table retrieval and cache, and the
// separation of a caster's answer header from the stream that is relayed.
#include <string_view>

#include "app/NtripClientRequest.h"
#include "app/StelvaneDlg.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace app {

using namespace platform;

namespace {

constexpr const char* kSourceTableCacheName = "sourcetable.dat";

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

    const std::optional<std::string> request = BuildNtripClientRequest(
        kind, m_strNetworkMountPoint, m_strNetworkUser, m_strNetworkPassword);
    if (!request) {
        AfxMessageBox(Tr(kNtripRequestTooLongText));
        m_NetClient.Disconnect();
        return false;
    }
    // A failed send closes the connection, and its report stops the run.
    return m_NetClient.SendBytes(reinterpret_cast<const BYTE*>(request->data()),
                                 static_cast<int>(request->size())) == TRUE;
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
    if (m_bNtripTableRequest) return;
    ForwardNtripAnswer(m_ntripAnswerFilter.EndOfAnswer());
}

void CStelvaneDlg::ForwardNtripAnswer(const StreamAnswerFilter::Result& result) {
    if (result.failure) {
        AddEventLine(Format(Tr("接入点请求失败: %s"), result.failure->c_str()));
    }
    if (result.forward.empty()) return;
    DecodeStream(reinterpret_cast<const BYTE*>(result.forward.data()),
                 static_cast<int>(result.forward.size()));
    ForwardToUplink(reinterpret_cast<const BYTE*>(result.forward.data()),
                    static_cast<int>(result.forward.size()));
}

void CStelvaneDlg::LoadSourceTableCache() {
    m_SourceTable.SetFileName(m_strAppDir + "/" + kSourceTableCacheName);
    // No cache yet is the usual first start; the list then offers entry 0 alone.
    m_SourceTable.LoadFromFile();
    FillMountPointList();
}

}  // namespace app
