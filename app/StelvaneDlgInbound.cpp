// Inbound data: every chunk of the input, the input's events and the uplink's status.
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"
#include "platform/Text.h"

namespace app {

using namespace platform;

namespace {

// Both counters restart before they can overflow.
constexpr int kCounterLimit = 1000000000;
// The progress bar fills once per this many forwarded bytes.
constexpr int kProgressSpan = 100000;

const char* EventLineText(WPARAM code) {
    switch (code) {
        case CHANNEL_EVENT_CONNECTION_LOST:
            return Tr("连接被断开");
        case CHANNEL_EVENT_USER_LEFT:
            return Tr("有客户端断开");
        case CHANNEL_EVENT_USER_JOINED:
            return Tr("有客户端接入");
        default:
            return nullptr;
    }
}

// The bar's position for a count of forwarded bytes, rounded to the nearest percent.
int ProgressPosition(int outputBytes) {
    return static_cast<int>((outputBytes % kProgressSpan) * 100.0 / kProgressSpan + 0.5);
}

std::string LogFileName(const std::string& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Format("%s/%d%02d%02d_%02d%02d%02d.DAT", dir.c_str(), local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// A log that got no byte is no log: left behind, such files would only pile up.
void RemoveIfEmpty(const std::string& path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace

LRESULT CStelvaneDlg::OnChannelData(WPARAM wParam, LPARAM lParam) {
    const auto* bytes = reinterpret_cast<const BYTE*>(wParam);
    // Not a chunk any channel sends: nothing to count or forward.
    if (lParam < 0 || lParam > INT_MAX || (lParam > 0 && !bytes)) return 0;
    const int count = static_cast<int>(lParam);

    if (m_nCommType == 3) {
        OnNtripChannelData(bytes, count);
        return 0;
    }
    RecordReceived(bytes, count);
    // The caster first: looking into the stream never delays it.
    ForwardToUplink(bytes, count);
    DecodeStream(bytes, count);
    return 0;
}

void CStelvaneDlg::RecordReceived(const BYTE* bytes, int count) {
    if (m_nRecvBytes > kCounterLimit) m_nRecvBytes = 0;
    m_nRecvBytes += count;
    if (count > 0) m_lastDataAt = std::chrono::steady_clock::now();
    m_strRecv = platform::FormatCount(Tr("接收: %d"), m_nRecvBytes);
    m_staticRecv.SetWindowText(m_strRecv);
    m_nIdleSeconds = 0;

    if (m_bDisplay) {
        if (m_bHex) {
            ShowHex(bytes, count);
        } else {
            ShowText(bytes, count);
        }
    }
    if (m_bAutoSave) {
        WriteLog(bytes, count);
    } else {
        CloseLogFile();
    }
}

void CStelvaneDlg::WriteLog(const BYTE* bytes, int count) {
    // An empty chunk has nothing to log: it neither makes a file nor counts as a retry.
    if (!bytes || count < 1) return;
    const auto now = std::chrono::steady_clock::now();
    // A path with the log closed: a write failed, and the log waits to try that file again.
    // A full disk is tried now and then, never with a new file for every chunk.
    const bool retrying = !m_bLogOpen && !m_strLogPath.empty();
    if (retrying && now - m_logFailedAt < m_logRetryPause) return;
    if (!m_bLogOpen) {
        if (!retrying) m_strLogPath = LogFileName(m_strAppDir);
        m_bLogOpen = OpenLogFile(m_strLogPath) ? 1 : 0;
    }
    if (m_bLogOpen && m_fileLog.Write(bytes, count)) {
        if (retrying) {
            m_bLogResumed = true;
            AddEventLine(Format(Tr("日志文件恢复写入: %s"),
                                std::filesystem::path(m_strLogPath).filename().c_str()));
        }
        return;
    }

    // A full disk or a folder that refuses the file must not stop the relay: this chunk goes
    // on unlogged, the log stays closed until its retry, and the user hears of it once a run.
    // The box waits until the chunk has been handled, so no later chunk overtakes it.
    m_logFailedAt = now;
    m_bLogOpen = 0;
    m_fileLog.Close();
    RemoveIfEmpty(m_strLogPath);
    // After a "resumed" line the user must not be left believing the log is written.
    if (m_bLogResumed) {
        m_bLogResumed = false;
        AddEventLine(Format(Tr("日志文件写入失败，暂停写入: %s"),
                            std::filesystem::path(m_strLogPath).filename().c_str()));
    }
    if (m_bLogWriteWarned) return;
    m_bLogWriteWarned = true;
    Loop().Post([] { AfxMessageBox(Tr("写入日志文件失败，请检查！"), MB_OK | MB_ICONWARNING); });
}

bool CStelvaneDlg::OpenLogFile(const std::string& path) {
    // A file of the same name (the same second, or an earlier run) keeps its data.
    if (m_fileLog.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::modeNoTruncate) &&
        m_fileLog.SeekToEnd()) {
        return true;
    }
    m_fileLog.Close();
    return false;
}

void CStelvaneDlg::CloseLogFile() {
    // Stopped or no longer saving: the next log is a new file, opened at once.
    m_strLogPath.clear();
    if (!m_bLogOpen) return;
    m_bLogOpen = 0;
    m_fileLog.Close();
}

void CStelvaneDlg::ForwardToUplink(const BYTE* bytes, int count) {
    // The extra outputs get every chunk the main output is given, whatever its link does.
    if (bytes && count > 0) m_extraOutputs.Send(bytes, static_cast<std::size_t>(count));
    // So do the recordings: exactly the bytes the outputs get.
    if (bytes && count > 0) m_recordings.Take(bytes, static_cast<std::size_t>(count));
    if (bytes && count > 0) m_localOutputs.Send(bytes, static_cast<std::size_t>(count));
    if (m_mainShaping.Active() && bytes && count > 0) {
        // Shaped whether or not the caster is connected, so that the shaper follows the
        // stream's frames; an output without shaping takes the chunk as it came.
        const auto shaped = m_mainShaping.Apply(bytes, static_cast<std::size_t>(count),
                                                std::chrono::steady_clock::now());
        bytes = shaped.data();
        count = static_cast<int>(shaped.size());
        if (count == 0) return;
    }
    // Nothing is kept for later: a caster that is not connected misses these bytes.
    if (!m_pUplink || !m_pUplink->m_bConnected) return;
    m_pUplink->SendData(bytes, count);
    if (m_pUplink->IsCongested()) HoldInput(true);

    if (m_nOutputBytes > kCounterLimit) m_nOutputBytes = 0;
    m_nOutputBytes += count;
    m_strOutput = platform::FormatCount(Tr("输出: %ld"), static_cast<long>(m_nOutputBytes));
    m_staticOutput.SetWindowText(m_strOutput);
    m_progressOutput.SetPos(ProgressPosition(m_nOutputBytes));
}

void CStelvaneDlg::HoldInput(bool hold) {
    if (hold == m_bInputHeld) return;
    m_bInputHeld = hold;
    switch (m_nCommType) {
        case 1:
            m_NetServer.HoldReceive(hold);
            break;
        case 2:
        case 3:
            m_NetClient.HoldReceive(hold);
            break;
        default:
            // A serial line has no way to slow its sender: its chunks go on to the queue.
            m_bInputHeld = false;
            break;
    }
}

void CStelvaneDlg::ReleaseInputWhenRelieved() {
    if (m_bInputHeld && !(m_pUplink && m_pUplink->IsCongested())) HoldInput(false);
}

LRESULT CStelvaneDlg::OnChannelEvent(WPARAM wParam, LPARAM) {
    const char* text = EventLineText(wParam);
    if (!text) return 0;
    AddEventLine(text);
    if (wParam == CHANNEL_EVENT_CONNECTION_LOST) {
        if (m_nCommType == 3) OnNtripConnectionClosed();
        OnStop();
    }
    return 0;
}

void CStelvaneDlg::AddEventLine(const std::string& text) {
    m_strLastEventLine = text;
    m_listRecv.AddColoredLine(text, kEventLineColour);
}

LRESULT CStelvaneDlg::OnUplinkStatus(WPARAM wParam, LPARAM) {
    ++m_nUplinkStatusDepth;
    const char* text = reinterpret_cast<const char*>(wParam);
    m_strUplinkStatus = text ? text : "";
    m_staticUplinkStatus.SetWindowText(m_strUplinkStatus);
    // A connection that closed took its queue with it.
    ReleaseInputWhenRelieved();
    --m_nUplinkStatusDepth;
    return 0;
}

}  // namespace app
