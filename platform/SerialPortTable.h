#pragma once
// The serial port names the program shows (COM1 to COM254) and the devices behind them.
// A fixed table: COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31,
// COM97-128 /dev/ttyAMA0-31, COM129-160 /dev/rfcomm0-31; higher numbers have no device.
// Tests point entries at pseudo-terminals through Override, never by writing into /dev.
// Thread-safe.
#include <string>
#include <vector>

namespace platform {

class SerialPortTable {
  public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 254;

    // The device of COMn: an override if one is set, else the fixed table; empty for none.
    static std::string DevicePath(int nPort);
    // The fixed table alone.
    static std::string DefaultDevicePath(int nPort);

    // Points COMn at path (an empty path removes the override). False for a number outside
    // COM1 to COM254, which the port list can never show.
    static bool Override(int nPort, const std::string& path);
    static void ClearOverrides();

    // The device exists and is a real serial line: a terminal, and for a port with a kernel
    // serial driver one with a UART behind it. A line held by another program still answers.
    static bool Answers(const std::string& path);

    // The ports that answer, COM1 to COM254 ascending, each as "COM33 (/dev/ttyUSB0)": the
    // number is the text after the first three characters, the device follows for the user.
    static std::vector<std::string> List();
};

}  // namespace platform
