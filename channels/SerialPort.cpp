#include "channels/SerialPort.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/EventLoop.h"
#include "platform/SerialInputQueue.h"
#include "platform/SerialPortTable.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kMonitorStopWait = 1000ms;
constexpr auto kWriteWait = 1000ms;

// The gate of the opening whose monitor thread this is; 0 on every other thread.
thread_local HWND t_hGate = 0;

// The monitor thread yields to the window and the reader, one step below normal.
void LowerThreadPriority() {
    const pid_t tid = ::gettid();
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1);
}

std::size_t DropZeroBytes(BYTE* pData, std::size_t nCount) {
    return static_cast<std::size_t>(std::remove(pData, pData + nCount, BYTE{0}) - pData);
}

}  // namespace

// What a monitor thread shares with its port. It outlives the port when the thread could
// not be joined in time, so the thread never needs the port after Close has begun.
struct CSerialPort::MonitorState {
    std::shared_ptr<platform::SerialInputQueue> queue;
    HWND hGate = 0;
    bool bDiscardNull = false;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool finished = false;

    bool MayDeliver() {
        std::lock_guard lock(mutex);
        return !stopping;
    }
    void Stop() {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    void Finish() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }
    bool WaitFinished(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return finished; });
    }
};

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    Close();
}

BOOL CSerialPort::Open(const SerialSettings& settings, const std::string& strDevice) {
    if (m_bOpened) return FALSE;
    const std::string path =
        strDevice.empty() ? platform::SerialPortTable::DevicePath(settings.nPort) : strDevice;
    if (path.empty()) return FALSE;

    auto device = platform::SerialDevice::Open(path);
    if (!device || !device->Configure(ToSerialLine(settings))) return FALSE;
    auto queue = std::make_shared<platform::SerialInputQueue>(kInputQueueSize);
    auto reader = platform::SerialReader::Start(device->Fd(), queue);
    if (!reader) return FALSE;

    auto state = std::make_shared<MonitorState>();
    state->queue = std::move(queue);
    state->bDiscardNull = (settings.bDiscardNull & 1) != 0;
    if (platform::EventLoop::Current()) {
        m_pGate = std::make_unique<platform::MessageGate>();
        state->hGate = m_pGate->Handle();
    }

    m_bOpened = true;
    try {
        m_monitorThread = std::thread(MonitorMain, state, this);
    } catch (const std::system_error&) {
        m_bOpened = false;
        m_pGate.reset();
        return FALSE;
    }
    m_pDevice = std::move(device);
    m_pReader = std::move(reader);
    m_pMonitorState = std::move(state);
    m_pDevice->SetDtr(true);
    m_pDevice->SetRts(true);
    return TRUE;
}

void CSerialPort::Close() {
    if (!m_bOpened) return;
    m_bOpened = false;
    m_pMonitorState->Stop();
    // Drops a chunk already on its way to the window and releases the thread that sent it.
    m_pGate.reset();
    // Closes the input queue, which wakes a monitor thread waiting for bytes.
    m_pReader.reset();
    // A thread still busy in a hook after the wait keeps only its shared state and ends by
    // itself: it checks the state before every further chunk.
    if (m_pMonitorState->WaitFinished(kMonitorStopWait))
        m_monitorThread.join();
    else
        m_monitorThread.detach();
    m_pMonitorState.reset();
    m_pDevice->SetDtr(false);
    m_pDevice->Purge();
    m_pDevice.reset();
}

BOOL CSerialPort::Write(const BYTE* pData, std::uint32_t nCount) {
    if (!m_bOpened) return FALSE;
    return m_pDevice->Write(pData, nCount, kWriteWait) ? TRUE : FALSE;
}

BOOL CSerialPort::WriteText(std::string strText) {
    return Write(reinterpret_cast<const BYTE*>(strText.data()),
                 static_cast<std::uint32_t>(strText.size()));
}

void CSerialPort::OnReceiveData(BYTE*, std::uint32_t) {}

LRESULT CSerialPort::SendFromMonitor(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (t_hGate == 0) return platform::SendMessage(hWnd, msg, wParam, lParam);
    return platform::MessageGate::Send(t_hGate, hWnd, msg, wParam, lParam);
}

void CSerialPort::MonitorMain(std::shared_ptr<MonitorState> state, CSerialPort* port) {
    t_hGate = state->hGate;
    LowerThreadPriority();
    BYTE buffer[kChunkSize];
    while (state->queue->WaitForData()) {
        for (;;) {
            std::size_t nCount = state->queue->Read(buffer, sizeof buffer);
            if (nCount == 0) break;
            if (state->bDiscardNull) nCount = DropZeroBytes(buffer, nCount);
            if (nCount == 0) continue;
            if (!state->MayDeliver()) {
                state->Finish();
                return;
            }
            port->OnReceiveData(buffer, static_cast<std::uint32_t>(nCount));
        }
    }
    state->Finish();
}
