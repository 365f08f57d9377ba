#pragma once
// The far end of a test connection: plain blocking POSIX sockets on 127.0.0.1 (or ::1), every
// wait bounded by a timeout, so a test fails instead of hanging.
#include <chrono>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace nettest {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kEventTimeout = 5s;

class RawPeer {
  public:
    explicit RawPeer(int fd) : m_fd(fd) {}
    // Connects to 127.0.0.1:port (ipv6: [::1]:port); an invalid peer (Fd() < 0) when that fails.
    static RawPeer Connect(unsigned port, bool ipv6 = false);

    int Fd() const { return m_fd.Get(); }
    bool SendAll(const std::string& bytes);
    // Reads until 'count' bytes came, the stream ended or the timeout passed.
    std::string Read(size_t count, std::chrono::milliseconds timeout = kEventTimeout);
    // True when the other side closed the stream (end of stream or reset) within the timeout.
    bool WaitClosed(std::chrono::milliseconds timeout = kEventTimeout);
    // True when bytes are waiting right now.
    bool HasData() const;
    // Closes with a reset instead of an orderly close.
    void Reset();
    void Close() { m_fd.Reset(); }

  private:
    platform::UniqueFd m_fd;
};

class RawListener {
  public:
    explicit RawListener(bool ipv6 = false);  // on 127.0.0.1 (ipv6: ::1), a free port
    unsigned Port() const { return m_port; }
    bool HasPending() const;
    std::optional<RawPeer> Accept(std::chrono::milliseconds timeout = kEventTimeout);

  private:
    platform::UniqueFd m_fd;
    unsigned m_port = 0;
};

// A port that nothing listens on (taken from the system, then released).
unsigned UnusedPort();
// 'size' bytes that cycle through every byte value, zero included, so that a lost,
// doubled or reordered piece shows.
std::string Pattern(size_t size);

}  // namespace nettest
