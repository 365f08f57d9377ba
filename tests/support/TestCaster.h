#pragma once
// An in-process caster on loopback for the network tests. It runs on its own thread (started
// by the constructor, stopped and joined by the destructor), accepts any number of
// connections one after another, records each connection's request (up to and including its
// blank line) and every byte after it, and answers as the test's policy says. A request with
// "Transfer-Encoding: chunked" (an upload of the second protocol version) has its body
// decoded: Data() is the payload, RawData() the bytes as they came.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ChunkedDecoder.h"
#include "platform/UniqueFd.h"

namespace testsupport {

class TestCaster {
  public:
    struct Reply {
        std::string answer;        // written as soon as the request is complete
        bool close = false;        // close right after the answer (a refusal, a silent close)
        bool stopReading = false;  // read nothing more until ResumeReading (a stalled caster)
    };
    using Policy = std::function<Reply(const std::string& request)>;

    struct Options {
        int receiveBuffer = 0;                  // SO_RCVBUF of the connections; 0: the default
        std::size_t readBytes = 65536;          // bytes taken per read
        std::chrono::microseconds readPause{};  // a slow caster rests after every read
        bool ipv6 = false;                      // listens on ::1 (IPv6 only) instead of 127.0.0.1
        int port = 0;                           // 0: a free port
    };

    explicit TestCaster(Policy policy) : TestCaster(std::move(policy), Options()) {}
    TestCaster(Policy policy, Options options);
    ~TestCaster();
    TestCaster(const TestCaster&) = delete;
    TestCaster& operator=(const TestCaster&) = delete;

    int Port() const { return m_port; }

    // Thread-safe views of what the connections delivered, in the order they came.
    std::size_t Sessions() const;
    std::string Request(std::size_t session) const;
    std::string Data(std::size_t session) const;
    std::size_t DataSize(std::size_t session) const;
    std::string RawData(std::size_t session) const;
    // Chunked sessions: the last chunk came / the framing broke.
    bool StreamEnded(std::size_t session) const;
    bool FramingBroken(std::size_t session) const;

    void CloseAll();       // the caster drops every connection it holds
    void ResumeReading();  // stalled connections read again

    // Policies of the common casters.
    static Policy Answer(std::string answer);  // answers, then reads
    static Policy Refuse(std::string answer);  // answers, then closes
    static Policy Stall(std::string answer);   // answers, then reads nothing
    // A caster of the second version: a POST with this Basic credentials text is answered
    // 200 and read; anything else is answered 401 and closed.
    static Policy Ntrip2(std::string basicCredentials);

  private:
    struct Session;
    void Run();
    void Accept();
    void Serve(Session& session);
    void Wake();

    Policy m_policy;
    Options m_options;
    platform::UniqueFd m_listen;
    platform::UniqueFd m_wake;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closeAll{false};
    std::atomic<bool> m_resume{false};

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Session>> m_sessions;  // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace testsupport
