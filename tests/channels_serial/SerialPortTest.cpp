// The serial input channel against socat pseudo-terminals: the test thread is the window
// thread (an epoll loop and a recording message target); the far end plays the receiver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "channels/Communicate_SerialPort.h"
#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "platform/SerialPortTable.h"
#include "platform/UniqueFd.h"
#include "tests/channels_serial/SocatPtyPair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every message the main window would get, with a copy of the bytes behind WM_CHANNEL_DATA.
class RecordingWindow : public platform::MessageTarget {
  public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::string bytes;
        std::thread::id thread;
    };

    std::vector<Message> messages;

    std::size_t ByteCount() const {
        std::size_t n = 0;
        for (const auto& m : messages) n += m.bytes.size();
        return n;
    }
    std::string Bytes() const {
        std::string all;
        for (const auto& m : messages) all += m.bytes;
        return all;
    }

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        Message m{msg, wParam, lParam, {}, std::this_thread::get_id()};
        if (msg == WM_CHANNEL_DATA && wParam != 0 && lParam > 0)
            m.bytes.assign(reinterpret_cast<const char*>(wParam), static_cast<std::size_t>(lParam));
        messages.push_back(std::move(m));
        return 0;
    }
};

// Bytes of every value, zero included, in an order that shows a lost or moved byte.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

SerialSettings Settings(int nBaudRate = 115200) {
    SerialSettings settings;
    settings.nBaudRate = nBaudRate;
    return settings;
}

platform::UniqueFd OpenLine(const std::string& path) {
    return platform::UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

termios LineSettings(const std::string& path) {
    termios t{};
    auto fd = OpenLine(path);
    ::tcgetattr(fd.Get(), &t);
    return t;
}

// Waits until count bytes wait in the line's input buffer (socat forwards them at its pace).
bool WaitUntilWaiting(const std::string& path, int count) {
    auto fd = OpenLine(path);
    const auto deadline = Clock::now() + 5s;
    int waiting = 0;
    while (::ioctl(fd.Get(), FIONREAD, &waiting) == 0 && waiting < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return waiting >= count;
}

// A thread of this process blocked in the kernel: its state in /proc is 'S'.
bool WaitUntilAsleep(pid_t tid) {
    const auto path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            return true;
        std::this_thread::yield();
    }
    return false;
}

bool ThreadExists(pid_t tid) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(tid));
}

std::chrono::nanoseconds ProcessCpuTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pair.Ready()) << "socat did not start";
        port.m_hNotifyWnd = window.GetSafeHwnd();
    }
    void TearDown() override { platform::SerialPortTable::ClearOverrides(); }

    bool WaitForBytes(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        return loop.RunUntil([&] { return window.ByteCount() >= count; }, timeout);
    }
    // Handles everything the window thread has been sent so far.
    void DrainWindowQueue() {
        bool reached = false;
        loop.Post([&] { reached = true; });
        ASSERT_TRUE(loop.RunUntil([&] { return reached; }, 5s));
    }

    platform::EpollLoop loop;
    RecordingWindow window;
    testsupport::SocatPtyPair pair;
    CCommunicate_SerialPort port;
};

TEST_F(SerialPortTest, BurstWaitingOnTheLineArrivesAsFullChunksInOrderOnTheWindowThread) {
    const std::string burst = Pattern(3000);
    ASSERT_TRUE(pair.WriteFar(burst));
    ASSERT_TRUE(WaitUntilWaiting(pair.PortPath(), 3000));
    ASSERT_TRUE(platform::SerialPortTable::Override(12, pair.PortPath()));
    SerialSettings settings = Settings();
    settings.nPort = 12;
    ASSERT_TRUE(port.Open(settings));

    ASSERT_TRUE(WaitForBytes(burst.size()));
    std::vector<std::size_t> sizes;
    for (const auto& m : window.messages) {
        EXPECT_EQ(m.msg, WM_CHANNEL_DATA);
        EXPECT_EQ(static_cast<std::size_t>(m.lParam), m.bytes.size());
        EXPECT_EQ(m.thread, std::this_thread::get_id());
        sizes.push_back(m.bytes.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 1024, 952}));
    EXPECT_EQ(window.Bytes(), burst);
}

TEST_F(SerialPortTest, ZeroByteFromATypedDevicePathArrivesAsOneByteMessage) {
    ASSERT_TRUE(port.Open(Settings(), pair.PortPath()));
    ASSERT_TRUE(pair.WriteFar(std::string(1, '\0')));
    ASSERT_TRUE(WaitForBytes(1));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].msg, 0x26B8u);
    EXPECT_EQ(window.messages[0].lParam, 1);
    EXPECT_EQ(window.messages[0].bytes, std::string(1, '\0'));
}

TEST_F(SerialPortTest, OpenFailuresLeaveThePortClosedAndReadyForTheNextOpen) {
    const std::string missing =
        (std::filesystem::temp_directory_path() / "stelvane-no-such-tty").string();
    ASSERT_TRUE(platform::SerialPortTable::Override(5, missing));
    const struct {
        const char* name;
        SerialSettings settings;
        std::string device;
    } failures[] = {
        {"no device behind the port",
         [] {
             auto s = Settings();
             s.nPort = 5;
             return s;
         }(),
         ""},
        {"port without a device",
         [] {
             auto s = Settings();
             s.nPort = 200;
             return s;
         }(),
         ""},
        {"a rate Linux does not have", Settings(12345), pair.PortPath()},
        {"nine data bits",
         [] {
             auto s = Settings();
             s.nDataBits = 9;
             return s;
         }(),
         pair.PortPath()},
        {"DSR/DTR handshake",
         [] {
             auto s = Settings();
             s.bDsrDtrFlow = 1;
             return s;
         }(),
         pair.PortPath()},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(port.Open(f.settings, f.device)) << f.name;
        EXPECT_FALSE(port.IsOpen()) << f.name;
        port.Close();  // nothing to do
    }
    EXPECT_TRUE(port.Open(Settings(), pair.PortPath()));
}

TEST_F(SerialPortTest, OpenOnAnOpenPortFailsAndTheOpenPortKeepsWorking) {
    ASSERT_TRUE(port.Open(Settings(9600), pair.PortPath()));
    EXPECT_FALSE(port.Open(Settings(115200), pair.PortPath()));
    EXPECT_TRUE(port.IsOpen());
    const termios line = LineSettings(pair.PortPath());
    EXPECT_EQ(::cfgetospeed(&line), B9600);
    ASSERT_TRUE(pair.WriteFar("still here"));
    ASSERT_TRUE(WaitForBytes(10));
    EXPECT_EQ(window.Bytes(), "still here");
}

TEST_F(SerialPortTest, LineSettingsReachTheLine) {
    // A pseudo-terminal keeps the rate and the stop bits but always reports 8 bits without
    // parity, so framing is checked on the settings the port hands to the line.
    const struct {
        const char* name;
        int nBaudRate, nDataBits, nParity, nStopBits;
        tcflag_t size, set, cleared;
        speed_t speed;
    } cases[] = {
        {"8N1", 115200, 8, 0, 0, CS8, 0, PARENB | CSTOPB | CRTSCTS, B115200},
        {"parity 1 is even", 9600, 8, 1, 0, CS8, PARENB, PARODD | CMSPAR, B9600},
        {"parity 2 is odd", 9600, 8, 2, 0, CS8, PARENB | PARODD, CMSPAR, B9600},
        {"parity 3 is mark", 9600, 8, 3, 0, CS8, PARENB | CMSPAR | PARODD, 0, B9600},
        {"parity 4 is space", 9600, 8, 4, 0, CS8, PARENB | CMSPAR, PARODD, B9600},
        {"two stop bits", 38400, 8, 0, 2, CS8, CSTOPB, PARENB, B38400},
        {"1.5 stop bits with 5 data bits", 1200, 5, 0, 1, CS5, CSTOPB, PARENB, B1200},
        {"7 data bits at 460800", 460800, 7, 1, 0, CS7, PARENB, CSTOPB, B460800},
        {"921600", 921600, 8, 0, 0, CS8, 0, CSTOPB, B921600},
    };
    for (const auto& c : cases) {
        SerialSettings settings = Settings(c.nBaudRate);
        settings.nDataBits = c.nDataBits;
        settings.nParity = c.nParity;
        settings.nStopBits = c.nStopBits;

        termios built = LineSettings(pair.PortPath());
        ASSERT_TRUE(platform::SerialDevice::BuildTermios(ToSerialLine(settings), built)) << c.name;
        EXPECT_EQ(built.c_cflag & CSIZE, c.size) << c.name;
        EXPECT_EQ(built.c_cflag & c.set, c.set) << c.name;
        EXPECT_EQ(built.c_cflag & c.cleared, 0u) << c.name;

        ASSERT_TRUE(port.Open(settings, pair.PortPath())) << c.name;
        const termios line = LineSettings(pair.PortPath());
        EXPECT_EQ(::cfgetispeed(&line), c.speed) << c.name;
        EXPECT_EQ(::cfgetospeed(&line), c.speed) << c.name;
        EXPECT_EQ(line.c_cflag & CSTOPB, c.set & CSTOPB) << c.name;
        port.Close();
    }
}

TEST_F(SerialPortTest, NothingIsLostWhileTheWindowThreadIsBusy) {
    ASSERT_TRUE(port.Open(Settings(), pair.PortPath()));
    // The window thread writes all of it before it handles a single chunk; far more than the
    // pseudo-terminals and socat buffer between them, so only the input queue can take it.
    const std::string data = Pattern(1 << 20);
    ASSERT_TRUE(pair.WriteFar(data));
    ASSERT_TRUE(WaitForBytes(data.size()));
    EXPECT_EQ(window.Bytes(), data);
    for (const auto& m : window.messages) ASSERT_LE(m.lParam, 1024);
}

TEST_F(SerialPortTest, WritesReachTheFarEnd) {
    EXPECT_FALSE(port.WriteText("closed"));
    ASSERT_TRUE(port.Open(Settings(), pair.PortPath()));
    EXPECT_TRUE(port.WriteText(""));
    EXPECT_TRUE(port.WriteText(std::string("$CMD,1\0\r\n", 9)));
    EXPECT_EQ(pair.ReadFar(9), std::string("$CMD,1\0\r\n", 9));
}

// Records the monitor thread and lets the test catch it on its way to the window.
class TrackingPort : public CCommunicate_SerialPort {
  public:
    ~TrackingPort() override { Close(); }
    void OnReceiveData(BYTE* pData, std::uint32_t nCount) override {
        tid = ::gettid();
        entered.release();
        CCommunicate_SerialPort::OnReceiveData(pData, nCount);
    }
    std::atomic<pid_t> tid{0};
    std::counting_semaphore<> entered{0};
};

TEST_F(SerialPortTest, CloseDropsTheChunkAlreadyOnItsWayToTheBusyWindow) {
    TrackingPort tracked;
    tracked.m_hNotifyWnd = window.GetSafeHwnd();
    ASSERT_TRUE(tracked.Open(Settings(), pair.PortPath()));
    ASSERT_TRUE(pair.WriteFar("late chunk"));
    ASSERT_TRUE(tracked.entered.try_acquire_for(5s));
    ASSERT_TRUE(WaitUntilAsleep(tracked.tid)) << "the chunk should be waiting for this thread";

    // Closing releases the waiting thread at once, so Close need not use up its second.
    const auto start = Clock::now();
    tracked.Close();
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_FALSE(ThreadExists(tracked.tid)) << "the monitor thread should have been joined";

    DrainWindowQueue();
    EXPECT_TRUE(window.messages.empty());
}

// A hook that blocks on something other than the window: the thread cannot be joined in
// time and must end by itself later without touching the port, which is gone by then.
struct StuckHook {
    std::counting_semaphore<> entered{0};
    std::counting_semaphore<> release{0};
    std::counting_semaphore<> threadEnded{0};
    std::atomic<int> calls{0};
};

struct ThreadEndSignal {
    std::shared_ptr<StuckHook> hook;
    ~ThreadEndSignal() {
        if (hook) hook->threadEnded.release();
    }
};

class StuckPort : public CSerialPort {
  public:
    explicit StuckPort(std::shared_ptr<StuckHook> hook) : m_hook(std::move(hook)) {}
    ~StuckPort() override { Close(); }
    void OnReceiveData(BYTE*, std::uint32_t) override {
        const auto hook = m_hook;  // after the wait, only the hook's own state is touched
        thread_local ThreadEndSignal signal;
        signal.hook = hook;
        ++hook->calls;
        hook->entered.release();
        hook->release.acquire();
    }

  private:
    std::shared_ptr<StuckHook> m_hook;
};

TEST_F(SerialPortTest, MonitorThreadNotJoinedInTimeNeverDeliversAgain) {
    auto hook = std::make_shared<StuckHook>();
    auto stuck = std::make_unique<StuckPort>(hook);
    ASSERT_TRUE(stuck->Open(Settings(), pair.PortPath()));
    ASSERT_TRUE(pair.WriteFar("first"));
    ASSERT_TRUE(hook->entered.try_acquire_for(5s));
    ASSERT_TRUE(pair.WriteFar(Pattern(5000)));  // waits in the queue behind the stuck hook

    const auto start = Clock::now();
    stuck->Close();
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 1500ms);
    stuck.reset();

    hook->release.release();
    ASSERT_TRUE(hook->threadEnded.try_acquire_for(5s));
    EXPECT_EQ(hook->calls, 1);
}

TEST_F(SerialPortTest, FarEndHangingUpDoesNotSpinACore) {
    ASSERT_TRUE(port.Open(Settings(), pair.PortPath()));
    ASSERT_TRUE(pair.WriteFar("x"));
    ASSERT_TRUE(WaitForBytes(1));
    pair.Stop();

    const auto cpuBefore = ProcessCpuTime();
    loop.RunUntil([] { return false; }, 500ms);  // a measuring window, nothing to wait for
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 100ms);

    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, 1100ms);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
