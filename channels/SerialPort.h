#pragma once
// The serial input channel. The owner's thread (the main window's, which runs an event loop)
// calls Open, Close, Write and WriteText; a monitor thread of each opening hands every chunk
// of received bytes (1 to 1024) to OnReceiveData. A reader thread drains the device into an
// input queue of 5208320 bytes meanwhile, so nothing is lost while the hook waits for the
// window, up to the queue's size.
//
// Close ends the opening: it returns within about a second, and from then on the monitor
// thread of that opening calls no hook, touches neither the device nor this object, and a
// message it sent through SendFromMonitor that is still waiting for the window is dropped.
// A derived class must call Close in its own destructor, before its hook goes away.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "channels/SerialSettings.h"
#include "common/WindowMessages.h"
#include "platform/MessageGate.h"
#include "platform/SerialDevice.h"
#include "platform/SerialReader.h"

class CSerialPort {
  public:
    static constexpr std::size_t kInputQueueSize = 5208320;
    static constexpr std::size_t kChunkSize = 1024;

    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens COM<nPort> through the port table, or strDevice when one is given (a device path
    // typed into the port field), sets the line, starts the threads, raises DTR and RTS.
    // FALSE when already open (the open port is not touched), or when the device cannot be
    // opened or refuses the settings; the port is then closed.
    BOOL Open(const SerialSettings& settings, const std::string& strDevice = {});
    // Stops the monitor thread (waiting at most 1000 ms for it), drops DTR, discards what
    // waits in both directions and closes the device. Nothing when closed.
    void Close();
    BOOL IsOpen() const { return m_bOpened; }

    // Writes the bytes, waiting at most 1000 ms for the line. TRUE when all were written;
    // FALSE when the port is closed or the line failed or did not take them in time.
    BOOL Write(const BYTE* pData, std::uint32_t nCount);
    // Writes the text's characters without a terminating zero; an empty text writes nothing.
    BOOL WriteText(std::string strText);

    // Called on the monitor thread with 1 to 1024 bytes, valid only during the call.
    virtual void OnReceiveData(BYTE* pData, std::uint32_t nCount);

  protected:
    // For the hook: sends a message to a window of the owner's thread and waits until it has
    // been handled. Once Close has begun it is dropped and returns 0 at once, even when it
    // was already queued. Called outside a monitor thread, or for a port opened on a thread
    // without an event loop, it is a plain SendMessage.
    static LRESULT SendFromMonitor(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    struct MonitorState;
    static void MonitorMain(std::shared_ptr<MonitorState> state, CSerialPort* port);
    BOOL StartMonitor();

    std::atomic<bool> m_bOpened{false};
    std::unique_ptr<platform::SerialDevice> m_pDevice;
    std::unique_ptr<platform::SerialReader> m_pReader;
    std::unique_ptr<platform::MessageGate> m_pGate;
    std::shared_ptr<MonitorState> m_pMonitorState;
    std::thread m_monitorThread;
};
