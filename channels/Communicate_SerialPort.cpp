/*
 * Forwards each chunk read from the serial port to m_hNotifyWnd as WM_CHANNEL_DATA, and closes the
 * port when destroyed.
 */
#include "channels/Communicate_SerialPort.h"

CCommunicate_SerialPort::~CCommunicate_SerialPort() {
    Close();
}

void CCommunicate_SerialPort::OnReceiveData(BYTE* pData, std::uint32_t nCount) {
    SendFromMonitor(m_hNotifyWnd, WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(pData),
                    static_cast<LPARAM>(nCount));
}
