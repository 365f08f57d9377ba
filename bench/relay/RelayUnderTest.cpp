/*
 * Prepares and launches the relay a benchmark run measures. It writes its settings files, starts
 * its helpers and the relay as ChildProcess objects, and keeps them in m_processes in start order.
 * Start picks one of the Start* methods by RelayKind. For TLS or the window, a helper (a socat
 * front or an Xvfb server) is started and checked for readiness before the relay. Environment
 * points every child at the scratch folder and, once an X server runs, at its display. RunTool
 * runs short helper programs to completion and returns what they printed, and PressStart uses it
 * to drive xdotool against the window.
 */
#include "bench/relay/RelayUnderTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/relay/StampedFrame.h"
#include "platform/UniqueFd.h"

namespace bench {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The same pair goes into every output the relays are given: the settings files' outputs and
// str2str's URL.
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench";

// The main dialog's size and its Start button's centre, in dialog units: the window is the
// dialog scaled, so the button is found at the same fraction of the window's size.
constexpr double kDialogWidth = 455, kDialogHeight = 294;
// With a window of 910 x 588, the Start button is at x = 910 × 37 / 455 = 74 and y = 588 × 277 /
// 294 = 554.
constexpr double kStartX = 7 + 60 / 2.0, kStartY = 267 + 20 / 2.0;

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the "\r\n" line ends exactly as written. Success means the stream was
    // still good after the flush.
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

std::string Element(const std::string& name, const std::string& value) {
    // The value is inserted as is, with no escaping.
    return "<" + name + ">" + value + "</" + name + ">\r\n";
}

// "KEY=value" from xdotool's --shell output.
int ShellValue(const std::string& text, const std::string& key) {
    // The key must be followed by '=', so a longer key that merely starts with it is not matched.
    // A key that is absent, or a non-numeric value, gives 0.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) == 0) return std::atoi(line.c_str() + key.size() + 1);
    }
    return 0;
}

// Whether the kernel lists a listening socket on 127.0.0.1:port; looking costs the
// listener no connection, unlike a probe.
bool ListensOnLoopback(int port) {
    char local[32];
    // The local address column as the kernel writes it, with the port in four uppercase hex
    // digits. For example, port 8080 gives "0100007F:1F90".
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        // The line must show that local address and, as a separate field, the state value this
        // check treats as listening.
        if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string RelayName(const RelayConfig& config) {
    // These names label the runs. m1 and m2 follow InputMode's numbers, and the display suffix
    // appears only when display is on.
    const std::string mode = config.mode == InputMode::kRelayConnects ? " m2" : " m1";
    const std::string display = !config.display ? "" : config.hex ? " hex" : " text";
    switch (config.kind) {
        case RelayKind::kFloor:
            return "floor";
        case RelayKind::kStr2Str:
            return "str2str" + mode;
        case RelayKind::kStelvaned:
            return "stelvaned" + mode + display + (config.decode ? "" : " no decoding") +
                   (config.tls ? " TLS" : "") + (config.console ? " console polled" : "") +
                   (config.record ? " recording" : "");
        case RelayKind::kWindow:
            return "stelvane window" + mode + display;
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

int FreeLoopbackPort() {
    // Binding to port 0 lets the kernel choose a port. The socket closes on return, so another
    // program may take the port before the caller binds it. A failed bind or getsockname gives 0.
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}

std::string StelvaneSettingsText(const RelayConfig& config, int inputPort, int sinkPort) {
    // CommType is InputMode's number (1 or 2). The serial settings are fixed placeholders that a
    // TCP input does not use.
    std::string input = Element("CommType", std::to_string(static_cast<int>(config.mode))) +
                        Element("COM_Port", "COM1") + Element("COM_Baud", "115200") +
                        Element("Network_IP", "127.0.0.1") +
                        Element("Network_Port", std::to_string(inputPort)) +
                        Element("Network_User", kUser) + Element("Network_Password", "") +
                        Element("Network_MountPoint", "");
    // The main output, to the one sink given.
    std::string output = Element("Output_Server_IP", "127.0.0.1") +
                         Element("Output_Server_Port", std::to_string(sinkPort)) +
                         Element("Output_Server_User", kUser) +
                         Element("Output_Server_Password", kPassword) +
                         Element("Output_Server_Mountpoint", kMountPoint);
    // No receive logs: the benchmark measures the relay, not the disk.
    std::string option = Element("Display", config.display ? "1" : "0") +
                         Element("HEX", config.hex ? "1" : "0") + Element("AutoSave", "0");
    // The lines end in CRLF and nest Input, Output and Option inside Tolvisk inside HEAD.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HEAD>\r\n<Tolvisk>\r\n" +
           Element("Ver", "1.0.1.1") + "<Input>\r\n" + input + "</Input>\r\n<Output>\r\n" + output +
           "</Output>\r\n<Option>\r\n" + option + "</Option>\r\n</Tolvisk>\r\n</HEAD>\r\n";
}

// Raw files every hour and a daily RINEX file, into `dir`.
std::string RecordingElement(const std::string& dir) {
    // Raw and Rinex are both switched on, and files go to `dir`.
    return "<Recording>\r\n" + Element("Raw", "1") + Element("Rinex", "1") + Element("Dir", dir) +
           "</Recording>\r\n";
}

std::string StelvaneExtraSettingsText(const std::vector<int>& sinkPorts,
                                      const std::string& mainTlsCaFile, bool console,
                                      const std::string& recordDir) {
    // The main output is switched to TLS, with CaFile, only when a CA file is given. With an empty
    // path, the element is left out entirely.
    const std::string main = mainTlsCaFile.empty()
                                 ? ""
                                 : "<MainOutput>\r\n" + Element("Protocol", "auto") +
                                       Element("Tls", "1") + "</MainOutput>\r\n" +
                                       Element("CaFile", mainTlsCaFile);
    std::string outputs;
    for (const int port : sinkPorts) {
        // Each extra sink is a plain (Tls 0) ntrip1 output with the bench's user, password and
        // mount point.
        outputs += "<Output>\r\n" + Element("Enabled", "1") + Element("Host", "127.0.0.1") +
                   Element("Port", std::to_string(port)) + Element("User", kUser) +
                   Element("Password", kPassword) + Element("Mountpoint", kMountPoint) +
                   Element("Protocol", "ntrip1") + Element("Tls", "0") + "</Output>\r\n";
    }
    // The console's address is not written here, only whether it is on and its credentials.
    const std::string web = !console ? ""
                                     : "<Web>\r\n" + Element("Enabled", "1") +
                                           Element("User", kConsoleUser) +
                                           Element("Password", kConsolePassword) + "</Web>\r\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<StelvaneExtra version=\"1\">\r\n" +
           main + "<Outputs>\r\n" + outputs + "</Outputs>\r\n" + web +
           (recordDir.empty() ? "" : RecordingElement(recordDir)) + "</StelvaneExtra>\r\n";
}

RelayUnderTest::RelayUnderTest(const Programs& programs, std::string scratch)
    : m_programs(programs), m_scratch(std::move(scratch)) {}

RelayUnderTest::~RelayUnderTest() {
    // The relay first, the X server it draws on last.
    while (!m_processes.empty()) {
        // Popping from the back stops the newest first, so the relay ends before the socat front
        // or the X server it depends on. Each gets SIGTERM and 5 s before it is killed.
        m_processes.back()->Stop(SIGTERM, seconds(5));
        m_processes.pop_back();
    }
}

std::unique_ptr<RelayUnderTest> RelayUnderTest::Start(const Programs& programs,
                                                      const RelayConfig& config, int inputPort,
                                                      const std::vector<int>& sinkPorts,
                                                      const std::string& scratch,
                                                      std::string& error) {
    // 0 when no sink is given. Only the window path uses this single port.
    const int sinkPort = sinkPorts.empty() ? 0 : sinkPorts.front();
    std::unique_ptr<RelayUnderTest> relay(new RelayUnderTest(programs, scratch));
    std::error_code ec;
    // Created before any child starts, because Environment points XDG_CONFIG_HOME here. A failure
    // to create it is ignored.
    std::filesystem::create_directories(scratch + "/config", ec);
    switch (config.kind) {
        case RelayKind::kFloor:
            // The floor starts nothing, so Relay() returns null and LogTail returns an empty
            // string.
            return relay;
        case RelayKind::kStr2Str:
            error = relay->StartStr2Str(config, inputPort, sinkPorts);
            break;
        case RelayKind::kStelvaned:
            error = relay->StartStelvaned(config, inputPort, sinkPorts);
            break;
        case RelayKind::kWindow:
            error = relay->StartWindow(config, inputPort, sinkPort);
            break;
    }
    // Returning null destroys `relay`, and its destructor stops anything already started, such as
    // the socat front or the X server.
    if (!error.empty()) return nullptr;
    return relay;
}

// m_display is set only by StartXServer. For the same reason, xdotool, run through RunTool,
// reaches the private server.
std::vector<std::string> RelayUnderTest::Environment() const {
    // The relay's own key file and data stay in the scratch folder, not the user's.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + m_scratch + "/config",
                                    "XDG_DATA_HOME=" + m_scratch + "/data"};
    if (!m_display.empty()) {
        env.push_back("DISPLAY=" + m_display);
        env.emplace_back("QT_QPA_PLATFORM=xcb");
    }
    return env;
}

std::string RelayUnderTest::StartStr2Str(const RelayConfig& config, int inputPort,
                                         const std::vector<int>& sinkPorts) {
    // In mode 2, str2str connects to the source as a TCP client. In mode 1, it listens on every
    // interface at inputPort.
    const std::string in = config.mode == InputMode::kRelayConnects
                               ? "tcpcli://127.0.0.1:" + std::to_string(inputPort)
                               : "tcpsvr://:" + std::to_string(inputPort);
    std::vector<std::string> argv = {m_programs.str2str, "-in", in};
    // One -out per sink. The user is empty, so the URL carries only the password.
    for (const int sinkPort : sinkPorts) {
        argv.push_back("-out");
        argv.push_back(std::string("ntrips://:") + kPassword +
                       "@127.0.0.1:" + std::to_string(sinkPort) + "/" + kMountPoint);
    }
    std::string error;
    auto process = ChildProcess::Start(argv, Environment(), m_scratch + "/str2str.log", error);
    if (process) m_processes.push_back(std::move(process));
    return error;
}

std::string RelayUnderTest::StartStelvaned(const RelayConfig& config, int inputPort,
                                           const std::vector<int>& sinkPorts) {
    const std::string dir = m_scratch + "/stelvaned";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Requires at least one sink. With TLS, the main output is pointed at the front's port instead
    // of the sink.
    int mainPort = sinkPorts.front();
    std::string caFile;
    if (config.tls) {
        // The front must already listen when stelvaned starts, so that its first connect succeeds.
        if (auto problem = StartTlsFront(sinkPorts.front(), dir, mainPort); !problem.empty()) {
            return problem;
        }
        caFile = dir + "/tls.pem";
    }
    if (!WriteFile(dir + "/Stelvane.cfg", StelvaneSettingsText(config, inputPort, mainPort))) {
        return "cannot write " + dir + "/Stelvane.cfg";
    }
    // The extra file is written only when something in it is needed. Its outputs skip the first
    // sink, which is the main output in Stelvane.cfg.
    if ((sinkPorts.size() > 1 || config.tls || config.console || config.record) &&
        !WriteFile(
            dir + "/StelvaneExtra.cfg",
            StelvaneExtraSettingsText({sinkPorts.begin() + 1, sinkPorts.end()}, caFile,
                                      config.console, config.record ? dir + "/recordings" : ""))) {
        return "cannot write " + dir + "/StelvaneExtra.cfg";
    }
    std::string error;
    std::vector<std::string> args = {m_programs.stelvaned, "--dir", dir};
    if (!config.decode) args.insert(args.end(), {"--stream-summary", "0"});
    if (config.console) {
        // The port is chosen just before launch. ConsolePort() then reports it, and it is 0 if no
        // port could be found.
        m_consolePort = FreeLoopbackPort();
        args.insert(args.end(), {"--web", "127.0.0.1:" + std::to_string(m_consolePort)});
    }
    // The relay is pushed after the front, so Relay() and LogTail refer to stelvaned.
    auto process = ChildProcess::Start(args, Environment(), m_scratch + "/stelvaned.log", error);
    if (process) m_processes.push_back(std::move(process));
    return error;
}

std::string RelayUnderTest::StartTlsFront(int sinkPort, const std::string& dir, int& frontPort) {
    // Self-signed for the address the relay connects to: its own CA file.
    if (!RunTool({m_programs.openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/tls.key", "-out",
                  dir + "/tls.pem"},
                 seconds(20))) {
        return "cannot make the TLS front's certificate: " + m_toolProblem;
    }
    frontPort = FreeLoopbackPort();
    std::string error;
    // socat forks per connection and relays each TLS connection as plain TCP to the sink. verify=0
    // asks the client for no certificate.
    auto front = ChildProcess::Start(
        {m_programs.socat,
         "OPENSSL-LISTEN:" + std::to_string(frontPort) + ",bind=127.0.0.1,cert=" + dir +
             "/tls.pem,key=" + dir + "/tls.key,verify=0,reuseaddr,fork",
         "TCP:127.0.0.1:" + std::to_string(sinkPort) + ",nodelay"},
        {}, m_scratch + "/socat.log", error);
    if (!front) return error;
    // socat says nothing once it listens; the relay's first connect must find it there, or it
    // would wait for its next reconnect check.
    for (int tries = 0; tries < 250; ++tries) {
        if (ListensOnLoopback(frontPort)) {
            m_processes.push_back(std::move(front));
            return {};
        }
        if (front->Wait(milliseconds(20))) break;
    }
    return "the TLS front did not listen:\n" + bench::LogTail(m_scratch + "/socat.log");
}

std::string RelayUnderTest::StartWindow(const RelayConfig& config, int inputPort, int sinkPort) {
    if (m_programs.window.empty()) return "no window program given";
    // The X server must run first, because Environment only adds DISPLAY once m_display is set.
    if (auto problem = StartXServer(); !problem.empty()) return problem;

    const std::string dir = m_scratch + "/window";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The window gets only Stelvane.cfg, with the single sinkPort, which is 0 when no sink was
    // given.
    if (!WriteFile(dir + "/Stelvane.cfg", StelvaneSettingsText(config, inputPort, sinkPort))) {
        return "cannot write " + dir + "/Stelvane.cfg";
    }
    std::string error;
    auto window = ChildProcess::Start({m_programs.window, "--dir", dir}, Environment(),
                                      m_scratch + "/window.log", error);
    if (!window) return error;
    // The window is pushed after Xvfb, so Relay() is the window and the destructor ends it before
    // the server.
    m_processes.push_back(std::move(window));
    return {};
}

std::string RelayUnderTest::StartXServer() {
    // A display nobody uses; should another server take it meanwhile, ours fails and the
    // next number is tried.
    for (int number = 50; number < 100; ++number) {
        const std::string display = std::to_string(number);
        const std::string socket = std::string("/tmp/.X11-unix/X").append(display);
        const std::string lock = std::string("/tmp/.X").append(display).append("-lock");
        std::error_code ec;
        // A display whose socket or lock file exists is taken as in use and skipped.
        if (std::filesystem::exists(socket, ec) || std::filesystem::exists(lock, ec)) continue;
        std::string error;
        // The server listens on no TCP port and has one 1280x1024, 24-bit screen. If it cannot be
        // started at all, the whole search stops here.
        auto server = ChildProcess::Start({m_programs.xvfb, std::string(":").append(display),
                                           "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                                          {}, m_scratch + "/xvfb.log", error);
        if (!server) return error;
        // The socket file appearing marks the server as ready, after at most about 5 s. A server
        // that neither exits nor creates its socket in that time is ended when `server` goes out
        // of scope, and the next number is tried.
        for (int tries = 0; tries < 250; ++tries) {
            if (std::filesystem::exists(socket, ec)) {
                m_display = std::string(":").append(display);
                m_processes.push_back(std::move(server));
                return {};
            }
            if (server->Wait(milliseconds(20))) break;  // it gave up: the display was taken
        }
    }
    return "the X server did not start:\n" + bench::LogTail(m_scratch + "/xvfb.log");
}

std::optional<std::string> RelayUnderTest::RunTool(const std::vector<std::string>& argv,
                                                   milliseconds timeout) {
    const std::string log = m_scratch + "/tool.log";
    std::error_code ec;
    // The old log is removed so that what is read back comes only from this run, including
    // anything the tool wrote to standard error.
    std::filesystem::remove(log, ec);
    auto tool = ChildProcess::Start(argv, Environment(), log, m_toolProblem);
    if (!tool) return std::nullopt;
    const auto status = tool->Wait(timeout);
    // The optional equals 0 only when the tool ended by itself with status 0.
    if (status == 0) return ReadFile(log);
    // An empty status means the time ran out, so the tool is killed at once.
    if (!status) tool->Stop(SIGKILL, seconds(1));
    // The message uses argv[1], so every call passes at least two arguments.
    m_toolProblem = argv[0] + " " + argv[1] +
                    (status ? " ended with status " + std::to_string(*status) : " timed out") +
                    "\n" + bench::LogTail(log);
    return std::nullopt;
}

std::string RelayUnderTest::PressStart() {
    // --sync waits until a visible window whose name is exactly "Stelvane" exists. The 20 s
    // timeout ends the wait otherwise.
    const auto found =
        RunTool({m_programs.xdotool, "search", "--sync", "--onlyvisible", "--name", "^Stelvane$"},
                seconds(20));
    if (!found || found->empty()) {
        return "the window did not show: " + m_toolProblem + "\n" + LogTail();
    }
    // Several matches print one id per line, and the first one is used.
    const std::string id = found->substr(0, found->find('\n'));
    const auto geometry =
        RunTool({m_programs.xdotool, "getwindowgeometry", "--shell", id}, seconds(5));
    const int width = geometry ? ShellValue(*geometry, "WIDTH") : 0;
    const int height = geometry ? ShellValue(*geometry, "HEIGHT") : 0;
    if (width <= 0 || height <= 0) return "cannot read the window's size";
    const int x = static_cast<int>(width * kStartX / kDialogWidth);
    const int y = static_cast<int>(height * kStartY / kDialogHeight);
    // The coordinates are relative to the window, followed by a left click.
    if (!RunTool({m_programs.xdotool, "mousemove", "--window", id, std::to_string(x),
                  std::to_string(y), "click", "1"},
                 seconds(5))) {
        return "xdotool could not click Start: " + m_toolProblem;
    }
    return {};
}

std::string RelayUnderTest::LogTail() const {
    // The newest process's log: stelvaned.log even when a TLS front runs, and window.log for the
    // window.
    if (m_processes.empty()) return {};
    return bench::LogTail(m_processes.back()->LogPath());
}

}  // namespace bench
