#pragma once
// Starts one relay between the benchmark's source and sink: str2str, stelvaned, or the
// stelvane window (on a private X server, its Start button clicked like a user would), each
// with its own scratch folder; or nothing at all, for the floor where the source logs in to
// the sink itself. Main thread; the destructor ends what was started, by pid, newest first.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/relay/ChildProcess.h"

namespace bench {

enum class RelayKind { kFloor, kStr2Str, kStelvaned, kWindow };

// How the relay takes its input, numbered as stelvane's input modes.
enum class InputMode {
    kRelayListens = 1,   // the relay is a TCP server; the source connects to it
    kRelayConnects = 2,  // the relay connects to the source's server
};

struct RelayConfig {
    RelayKind kind = RelayKind::kStelvaned;
    InputMode mode = InputMode::kRelayConnects;
    bool display = false;  // stelvane's "输入显示"
    bool hex = true;       // stelvane's "十六进制"
    bool decode = true;  // stelvaned: decodes the stream for its summary (else --stream-summary 0)
    bool tls = false;  // stelvaned: its main output over TLS, to a socat TLS front before the sink
    bool console = false;  // stelvaned: its web console on (--web), on a loopback port
    bool record = false;   // stelvaned: raw and RINEX recording on, into its scratch folder
};

struct Programs {
    std::string stelvaned;
    std::string str2str = "str2str";
    std::string window;  // empty: the window is not measured
    std::string xvfb = "Xvfb";
    std::string xdotool = "xdotool";
    std::string socat = "socat";      // the TLS front of the TLS runs
    std::string openssl = "openssl";  // makes the front's certificate
};

inline constexpr const char* kMountPoint = "BENCH";
// The web console's user and password (written in the clear; stelvaned keeps its hash).
inline constexpr const char* kConsoleUser = "admin";
inline constexpr const char* kConsolePassword = "bench console";

std::string RelayName(const RelayConfig& config);

class RelayUnderTest {
  public:
    // inputPort: the source's server (mode 2) or the port the relay listens on (mode 1).
    // sinkPorts: the casters it feeds, the first one its main output (stelvaned feeds the
    // others as its extra outputs, str2str as further outputs). Null, with error set, when
    // the relay could not be started.
    static std::unique_ptr<RelayUnderTest> Start(const Programs& programs,
                                                 const RelayConfig& config, int inputPort,
                                                 const std::vector<int>& sinkPorts,
                                                 const std::string& scratch, std::string& error);
    ~RelayUnderTest();
    RelayUnderTest(const RelayUnderTest&) = delete;
    RelayUnderTest& operator=(const RelayUnderTest&) = delete;

    // The process that relays; null for the floor.
    ChildProcess* Relay() { return m_processes.empty() ? nullptr : m_processes.back().get(); }

    // The port of stelvaned's web console; 0 when it is off.
    int ConsolePort() const { return m_consolePort; }

    // The window only: clicks Start once the window shows. Empty on success, else why not.
    std::string PressStart();

    // What the relay printed last, for a report of why it failed.
    std::string LogTail() const;

  private:
    RelayUnderTest(const Programs& programs, std::string scratch);
    std::string StartStr2Str(const RelayConfig& config, int inputPort,
                             const std::vector<int>& sinkPorts);
    std::string StartStelvaned(const RelayConfig& config, int inputPort,
                               const std::vector<int>& sinkPorts);
    std::string StartWindow(const RelayConfig& config, int inputPort, int sinkPort);
    // A socat TLS front on a port of its own before the sink, with a certificate made for
    // 127.0.0.1 in `dir` (its CA file: dir/tls.pem). Empty when it listens, else why not.
    std::string StartTlsFront(int sinkPort, const std::string& dir, int& frontPort);
    std::string StartXServer();
    std::optional<std::string> RunTool(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds timeout);
    std::vector<std::string> Environment() const;

    const Programs& m_programs;
    std::string m_scratch;
    std::string m_display;      // ":N" of the private X server
    std::string m_toolProblem;  // why the last RunTool failed
    int m_consolePort = 0;
    std::vector<std::unique_ptr<ChildProcess>> m_processes;  // started in this order
};

// A loopback port that was free a moment ago, for a relay that listens.
int FreeLoopbackPort();

// Stelvane.cfg for a TCP input of the given mode relayed to the sink, no receive logs.
std::string StelvaneSettingsText(const RelayConfig& config, int inputPort, int sinkPort);
// StelvaneExtra.cfg with an extra output (first protocol version) to each of the sinks, and,
// with a CA file given, the main output over TLS trusting it; with console, the web console
// on with the bench's user and password (its address comes from --web).
std::string StelvaneExtraSettingsText(const std::vector<int>& sinkPorts,
                                      const std::string& mainTlsCaFile = {}, bool console = false);

}  // namespace bench
