#pragma once
// One extra output: a connection of the station to a further caster, beside the main uplink
// and independent of it. It logs in (the first protocol version's standard form, or the
// second version's POST with the stream in HTTP chunks) only once the run has stream bytes
// to give, streams every chunk it is given while logged in through its own SendJob (1 MiB,
// oldest whole chunks dropped), and reconnects by itself on its periodic tick: 55 s after a
// failure, and after a refused login 55 s doubling up to 15 min, back to 55 s once a login
// is accepted. Nothing it does waits on its caster, so it never holds back its caller.
//
// Home thread: the thread whose event loop it is made on; every member is called there.
// Its worker threads hold no pointer to it, so deleting it never waits for them. The text
// sink must not delete the uplink.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/MessageTarget.h"
#include "uplink/AnswerLineReader.h"
#include "uplink/CasterSocket.h"
#include "uplink/ConnectAttempt.h"
#include "uplink/SendJob.h"
#include "uplink/ServerInfo.h"
#include "uplink/UplinkTimeouts.h"

namespace uplink {

enum class UploadProtocol { kNtrip1, kNtrip2 };

class ExtraUplink {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using TextSink = std::function<void(const std::string& text)>;

    static constexpr std::chrono::seconds kRetryWait{55};
    static constexpr std::chrono::seconds kLongestRefusedWait{15 * 60};

    enum class State {
        kStopped,       // no run
        kAwaitingData,  // a run without stream bytes yet: nothing to say to the caster
        kConnecting,    // a connect attempt runs
        kLoggingIn,     // connected, the login sent, its answer not yet in
        kConnected,     // the login was accepted: chunks go out
        kWaiting,       // after a failure, until RetryAt
    };
    enum class Failure { kNone, kUnreachable, kRefused, kLost };

    struct Status {
        State state = State::kStopped;
        Failure lastFailure = Failure::kNone;
        std::chrono::steady_clock::duration retryIn{};  // kWaiting: time left until the attempt
        std::uint64_t sentBytes =
            0;  // stream bytes that left for the caster, over the object's life
        std::uint64_t droppedBytes = 0;  // stream bytes dropped on overflow or at a failed link
        std::string lastText;            // the last status text
    };

    ExtraUplink(
        platform::EventLoop& loop, ServerInfo info, UploadProtocol protocol,
        UplinkTimeouts timeouts = {},
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    ~ExtraUplink();
    ExtraUplink(const ExtraUplink&) = delete;
    ExtraUplink& operator=(const ExtraUplink&) = delete;

    // Every status text, on the home thread, as it is made.
    void SetTextSink(TextSink sink) { m_sink = std::move(sink); }

    // Corrections before a login, for casters that ban a station that logs in and sends
    // nothing. With waitForRtcm the login waits (awaiting data) until the input's last whole
    // RTCM 3 frame with a valid CRC is at most kRtcmRecent old; with idleLogout above 0 a
    // connection is closed (and the output awaits data again) once no frame has come for
    // that long. lastFrame tells when the last one came, on this uplink's clock; empty
    // before the first. Without a gate (the default) the first chunk starts the login.
    struct CorrectionsGate {
        bool waitForRtcm = false;
        std::chrono::seconds idleLogout{0};
        std::function<std::optional<std::chrono::steady_clock::time_point>()> lastFrame;
    };
    static constexpr std::chrono::seconds kRtcmRecent{10};
    void SetCorrectionsGate(CorrectionsGate gate) { m_gate = std::move(gate); }

    // Backup casters, tried in turn: after failoverAfter of failing to reach or log in to the
    // caster in use the output moves to the next one and says so; while on a backup it tries
    // the first caster again every returnAfter (closing the backup first: never two
    // connections at once) and stays with it as soon as it takes the login. Before Start.
    struct Target {
        ServerInfo info;
        UploadProtocol protocol;
    };
    void SetBackups(std::vector<Target> backups,
                    std::chrono::seconds failoverAfter = std::chrono::seconds(120),
                    std::chrono::seconds returnAfter = std::chrono::seconds(600));

    // A run begins: the login waits for the first chunk. A refusal's wait still holds.
    void Start();
    // The run ends: chunks already queued may still leave within the drain limit.
    void Stop();
    // A chunk of the run's stream. The first one of a run starts the login, even an empty
    // one (the input delivered bytes that this output's shaping held back or left out);
    // chunks go to the caster only while logged in, and are never waited for.
    void Send(const BYTE* data, std::size_t length);
    // The periodic check (every second or so): an attempt when the wait is over.
    void OnTick();

    Status GetStatus() const;
    bool IsLoggedIn() const { return m_state == State::kConnected; }
    // Logins accepted since the last Start: one more than the reconnects of this run.
    unsigned Logins() const { return m_logins; }
    const ServerInfo& Info() const { return m_info; }
    UploadProtocol Protocol() const { return m_protocol; }
    // "mount@host:port", the name the texts of the service go by.
    std::string Name() const;

  private:
    void Connect();
    void OnSocketNotify(WPARAM wParam, LPARAM code);
    void OnSendFailed(WPARAM wParam);
    void OnConnected();
    void OnReadable();
    void OnAnswerLine(const std::string& line);
    void OnCutOff(const std::string& text, Failure failure);
    void Enqueue(const std::string& bytes);
    void EnqueueStream(const BYTE* data, std::size_t length);
    bool EnsureSendJob();
    void CloseConnection(bool drain);
    void WaitAfter(Failure failure);
    void Report(const std::string& text);
    // address: the caster's address the connection reached, when it is known.
    std::string ConnectText(const char* outcome, const std::string& address = {}) const;
    void AssertHomeThread() const;
    bool CorrectionsRecent() const;
    void UseTarget(std::size_t index);
    bool FailOver();
    bool CorrectionsStopped() const;

    platform::EventLoop& m_loop;
    ServerInfo m_info;  // of the caster in use
    UploadProtocol m_protocol;
    const UplinkTimeouts m_timeouts;
    const Clock m_clock;
    TextSink m_sink;
    CorrectionsGate m_gate;
    std::vector<Target> m_targets;  // the first caster, then the backups
    std::size_t m_current = 0;
    std::chrono::seconds m_failoverAfter{120};
    std::chrono::seconds m_returnAfter{600};
    std::optional<std::chrono::steady_clock::time_point> m_failingSince;
    std::chrono::steady_clock::time_point m_returnAt{};
    std::optional<std::size_t> m_returningFrom;  // trying the first caster from this backup
    std::chrono::steady_clock::time_point m_connectedAt{};  // of the current connection
    std::unique_ptr<platform::MessageTarget> m_notify;      // reports of the worker threads

    State m_state = State::kStopped;
    unsigned m_logins = 0;
    Failure m_lastFailure = Failure::kNone;
    std::chrono::steady_clock::time_point m_retryAt{};
    std::chrono::steady_clock::duration m_refusedWait = kRetryWait;
    std::string m_lastText;

    // The link of the current attempt or connection.
    std::shared_ptr<CasterSocket> m_socket;
    std::shared_ptr<SendJob> m_job;
    std::optional<platform::EventLoop::WatchId> m_watch;
    AnswerLineReader m_answer;
    std::uint64_t m_streamQueued = 0;  // stream bytes handed to m_job

    std::uint64_t m_sentBefore = 0;  // of the connections already closed
    std::uint64_t m_droppedBefore = 0;
};

}  // namespace uplink
