#include "platform/SerialPortTable.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/Text.h"
#include "platform/UniqueFd.h"

namespace platform {

namespace {

struct TableRange {
    int firstPort;
    const char* devicePrefix;
};

constexpr int kPortsPerRange = 32;
constexpr TableRange kRanges[] = {
    {1, "/dev/ttyS"},    {33, "/dev/ttyUSB"},  {65, "/dev/ttyACM"},
    {97, "/dev/ttyAMA"}, {129, "/dev/rfcomm"},
};

std::mutex g_mutex;
std::map<int, std::string>& Overrides() {
    static std::map<int, std::string> overrides;
    return overrides;
}

bool InRange(int nPort) {
    return nPort >= SerialPortTable::kFirstPort && nPort <= SerialPortTable::kLastPort;
}

// What the kernel's tty class says of the device, when it knows it: a node with a driver
// behind it, and for the serial core's ports a UART type other than "unknown" (0).
std::optional<bool> SysfsAnswers(const std::string& path) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    if (ec) return std::nullopt;
    const auto sys = std::filesystem::path("/sys/class/tty") / real.filename();
    if (!std::filesystem::exists(sys, ec)) return std::nullopt;
    if (!std::filesystem::exists(sys / "device", ec)) return false;
    std::ifstream type(sys / "type");
    int uart = -1;
    if (type >> uart) return uart != 0;
    return true;
}

// A device the kernel's tty class does not describe (a pseudo-terminal): ask the device.
bool DeviceAnswers(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return errno == EBUSY;
    if (!::isatty(fd.Get())) return false;
    serial_struct serial{};
    if (::ioctl(fd.Get(), TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN) return false;
    return true;
}

}  // namespace

std::string SerialPortTable::DefaultDevicePath(int nPort) {
    for (const auto& range : kRanges) {
        if (nPort >= range.firstPort && nPort < range.firstPort + kPortsPerRange)
            return Format("%s%d", range.devicePrefix, nPort - range.firstPort);
    }
    return {};
}

std::string SerialPortTable::DevicePath(int nPort) {
    {
        std::lock_guard lock(g_mutex);
        const auto it = Overrides().find(nPort);
        if (it != Overrides().end()) return it->second;
    }
    return DefaultDevicePath(nPort);
}

bool SerialPortTable::Override(int nPort, const std::string& path) {
    if (!InRange(nPort)) return false;
    std::lock_guard lock(g_mutex);
    if (path.empty())
        Overrides().erase(nPort);
    else
        Overrides()[nPort] = path;
    return true;
}

void SerialPortTable::ClearOverrides() {
    std::lock_guard lock(g_mutex);
    Overrides().clear();
}

bool SerialPortTable::Answers(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    if (const auto known = SysfsAnswers(path)) return *known;
    return DeviceAnswers(path);
}

std::vector<std::string> SerialPortTable::List() {
    std::vector<std::string> ports;
    for (int nPort = kFirstPort; nPort <= kLastPort; ++nPort) {
        const std::string path = DevicePath(nPort);
        if (Answers(path)) ports.push_back(Format("COM%d (%s)", nPort, path.c_str()));
    }
    return ports;
}

}  // namespace platform
