#pragma once
// The serial input channel as the main window sees it: every chunk arrives as
// WM_CHANNEL_DATA (wParam the bytes' address, lParam their count) at m_hNotifyWnd, handled
// on the window's thread while the monitor thread waits. The bytes are valid only during the
// handler. The owner sets m_hNotifyWnd before each Open, on the window's thread.
#include "channels/SerialPort.h"

class CCommunicate_SerialPort : public CSerialPort {
  public:
    CCommunicate_SerialPort() = default;
    // Closes the port while the hook still exists.
    ~CCommunicate_SerialPort() override;

    void OnReceiveData(BYTE* pData, std::uint32_t nCount) override;

    HWND m_hNotifyWnd = 0;
};
