#pragma once
// The line settings handed to CSerialPort::Open. The defaults are what the main window
// passes apart from the port and the rate, which it takes from its controls.
#include "platform/SerialDevice.h"

struct SerialSettings {
    int nPort = 1;         // COM port number, 1 for COM1
    int nBaudRate = 9600;  // bits per second
    int nDataBits = 8;     // the low byte counts
    int nParity = 0;       // 0 none, 1 even, 2 odd, 3 mark, 4 space; others keep the line's
    int nStopBits = 0;     // 0 one, 1 one and a half, 2 two; others keep the line's
    int bDsrDtrFlow = 0;   // DSR/DTR handshake (Linux has none: Open fails when asked)
    int bCtsRtsFlow = 0;   // CTS/RTS handshake
    int bXonXoff = 0;      // XON/XOFF in both directions
    int bBinary = 1;       // a Linux line in raw mode is always binary
    int bParityCheck = 1;  // check the parity of received bytes when there is parity
    int bDiscardNull = 0;  // drop received zero bytes
};

// The device-level line for these settings.
platform::SerialDevice::Line ToSerialLine(const SerialSettings& settings);
