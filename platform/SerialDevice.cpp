#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <utility>

namespace platform {

namespace {

struct SpeedEntry {
    int rate;
    speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<tcflag_t> SizeFlag(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

void SetRaw(termios& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL: a line without carrier still opens and reads. HUPCL off: closing leaves RTS alone.
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void SetParity(termios& t, SerialDevice::Parity parity) {
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
        case SerialDevice::Parity::None:
            break;
        case SerialDevice::Parity::Even:
            t.c_cflag |= PARENB;
            break;
        case SerialDevice::Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case SerialDevice::Parity::Mark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SerialDevice::Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
}

bool SetStopBits(termios& t, SerialDevice::StopBits stopBits, int dataBits) {
    switch (stopBits) {
        case SerialDevice::StopBits::One:
            t.c_cflag &= ~CSTOPB;
            return true;
        case SerialDevice::StopBits::Two:
            t.c_cflag |= CSTOPB;
            return true;
        case SerialDevice::StopBits::OneAndHalf:
            // A UART sends 1.5 stop bits for CSTOPB with 5 data bits, and has no 1.5 otherwise.
            t.c_cflag |= CSTOPB;
            return dataBits == 5;
    }
    return false;
}

void SetModemLine(int fd, int line, bool raised) {
    // Pseudo-terminals have no modem lines; the call fails there and that is fine.
    [[maybe_unused]] const int rc = ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

constexpr tcflag_t kReadBackFlags = CSTOPB | CRTSCTS;

}  // namespace

std::optional<unsigned> SerialSpeedFor(int baudRate) {
    for (const auto& entry : kSpeeds)
        if (entry.rate == baudRate) return entry.speed;
    return std::nullopt;
}

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || !::isatty(fd.Get())) return nullptr;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    [[maybe_unused]] const int rc = ::ioctl(fd.Get(), TIOCEXCL);
    return std::unique_ptr<SerialDevice>(new SerialDevice(std::move(fd)));
}

SerialDevice::~SerialDevice() {
    // The exclusive flag outlives this descriptor on a tty that stays open elsewhere.
    [[maybe_unused]] const int rc = ::ioctl(m_fd.Get(), TIOCNXCL);
}

bool SerialDevice::BuildTermios(const Line& line, termios& t) {
    const auto speed = SerialSpeedFor(line.baudRate);
    const auto size = SizeFlag(line.dataBits);
    if (!speed || !size || line.dsrDtrFlow) return false;
    SetRaw(t);
    t.c_cflag = (t.c_cflag & ~CSIZE) | *size;
    if (line.parity) SetParity(t, *line.parity);
    if (line.stopBits && !SetStopBits(t, *line.stopBits, line.dataBits)) return false;
    if ((t.c_cflag & PARENB) && line.parityCheck) t.c_iflag |= INPCK;
    if (line.ctsRtsFlow) t.c_cflag |= CRTSCTS;
    if (line.xonXoff) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    return ::cfsetispeed(&t, *speed) == 0 && ::cfsetospeed(&t, *speed) == 0;
}

bool SerialDevice::Configure(const Line& line) {
    termios t{};
    if (::tcgetattr(m_fd.Get(), &t) != 0 || !BuildTermios(line, t)) return false;
    if (::tcsetattr(m_fd.Get(), TCSANOW, &t) != 0) return false;

    // tcsetattr succeeds when any part was taken; a driver may keep its old rate.
    termios applied{};
    if (::tcgetattr(m_fd.Get(), &applied) != 0) return false;
    return ::cfgetospeed(&applied) == ::cfgetospeed(&t) &&
           ::cfgetispeed(&applied) == ::cfgetispeed(&t) &&
           (applied.c_cflag & kReadBackFlags) == (t.c_cflag & kReadBackFlags);
}

void SerialDevice::SetDtr(bool raised) {
    SetModemLine(m_fd.Get(), TIOCM_DTR, raised);
}
void SerialDevice::SetRts(bool raised) {
    SetModemLine(m_fd.Get(), TIOCM_RTS, raised);
}

bool SerialDevice::Write(const unsigned char* data, std::size_t count,
                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count > 0) {
        const ssize_t n = ::write(m_fd.Get(), data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{m_fd.Get(), POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

void SerialDevice::Purge() {
    ::tcflush(m_fd.Get(), TCIOFLUSH);
}

}  // namespace platform
