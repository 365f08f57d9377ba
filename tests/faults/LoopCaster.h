#pragma once
// A caster for the fault tests that runs on the test's own event loop: it serves while the
// test runs the loop, and misbehaves on command (resets, stalls, refuses the login, closes
// at once). Test thread only. Each connection's request (up to its blank line) is split off;
// the bytes after it are what the connection delivered.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/UniqueFd.h"

namespace faulttest {

class LoopCaster {
  public:
    enum class Mode {
        kAccept,       // answers "ICY 200 OK" and reads on
        kRefuse,       // answers with a refusal and closes
        kCloseAtOnce,  // closes each connection as soon as it is accepted
    };

    explicit LoopCaster(platform::EventLoop& loop);
    ~LoopCaster();
    LoopCaster(const LoopCaster&) = delete;
    LoopCaster& operator=(const LoopCaster&) = delete;

    unsigned Port() const { return m_port; }
    void SetMode(Mode mode) { m_mode = mode; }  // for the connections still to come

    void ResetAll();     // every open connection ends with a reset (SO_LINGER 0)
    void StopReading();  // open connections read nothing more, until ResumeReading
    void ResumeReading();

    std::size_t Accepted() const { return m_accepted; }  // connections, whatever became of them
    std::size_t OpenConnections() const;
    // The data of every connection whose login was accepted, in the order they came.
    std::vector<std::string> Sessions() const;
    std::size_t SessionCount() const { return Sessions().size(); }
    std::size_t DataSize(std::size_t session) const;
    std::string LastRequest() const { return m_lastRequest; }

  private:
    struct Connection;
    void OnAccept();
    void OnReadable(Connection& connection);
    void Drop(Connection& connection, bool reset);

    platform::EventLoop& m_loop;
    platform::UniqueFd m_listen;
    platform::EventLoop::WatchId m_listenWatch = 0;
    unsigned m_port = 0;
    Mode m_mode = Mode::kAccept;
    bool m_reading = true;
    std::size_t m_accepted = 0;
    std::string m_lastRequest;
    std::vector<std::unique_ptr<Connection>> m_connections;  // open ones
    std::vector<std::shared_ptr<std::string>> m_sessions;    // accepted logins, open or not
};

}  // namespace faulttest
