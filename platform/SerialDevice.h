#pragma once
// One open serial line on termios. Owned by the port's owner thread: Configure, the modem
// lines, Write and Purge are called there; a SerialReader may read Fd() meanwhile.
// The device is opened non-blocking, not as the controlling terminal, and for this process
// alone (an exclusive flock plus TIOCEXCL), so a second opening of the same line fails.
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class SerialDevice {
  public:
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    // Line settings; an unset parity or stop-bit choice keeps what the line has.
    struct Line {
        int baudRate = 9600;
        int dataBits = 8;
        std::optional<Parity> parity = Parity::None;
        std::optional<StopBits> stopBits = StopBits::One;
        bool ctsRtsFlow = false;
        bool dsrDtrFlow = false;
        bool xonXoff = false;
        bool parityCheck = false;
    };

    // Null when the path cannot be opened, is not a terminal, or is in use.
    static std::unique_ptr<SerialDevice> Open(const std::string& path);
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Applies the settings in raw mode. False when the line cannot take them (a rate Linux or
    // the driver does not offer, 5 to 8 data bits only, 1.5 stop bits only with 5 data bits,
    // no DSR/DTR handshake on Linux); the line may then keep part of them. The rate, the stop
    // bits and the handshake are read back; data bits and parity are not, because a
    // pseudo-terminal always reports 8 bits without parity.
    bool Configure(const Line& line);

    // The raw-mode terminal settings for line, built on t (the line's current settings).
    // False when the line cannot be had, as for Configure.
    static bool BuildTermios(const Line& line, termios& t);

    // Modem control lines; a line without them (a pseudo-terminal) ignores this.
    void SetDtr(bool raised);
    void SetRts(bool raised);

    // Writes every byte, waiting for the line at most timeout in all. False when an error
    // occurred or not all bytes were taken in time (the rest is not written).
    bool Write(const unsigned char* data, std::size_t count, std::chrono::milliseconds timeout);

    // Discards whatever waits in both directions.
    void Purge();

    int Fd() const { return m_fd.Get(); }

  private:
    explicit SerialDevice(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

// The termios speed for a rate in bits per second, if Linux has one.
std::optional<unsigned> SerialSpeedFor(int baudRate);

}  // namespace platform
