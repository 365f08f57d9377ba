#pragma once
// The TCP socket to the caster, shared by the window thread, the connect thread and the send
// thread: whoever holds the last reference closes the descriptor, so its number can never be
// reused under a thread that still writes to it. Cancel() (any thread) ends every wait on
// the socket at once, now and later; the window thread calls it when it closes a connection.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/LinkLimits.h"
#include "platform/UniqueFd.h"

// A socket handle as the uplink's fields and notifications carry it.
using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

namespace uplink {

class CasterSocket {
  public:
    enum class WaitResult { kReady, kTimedOut, kCancelled, kFailed };

    // A non-blocking TCP socket with TCP_NODELAY and the link limits; null when the system
    // refuses one (errno set).
    static std::shared_ptr<CasterSocket> Create(const platform::LinkLimits& limits);

    CasterSocket(platform::UniqueFd socket, platform::UniqueFd cancel);
    CasterSocket(const CasterSocket&) = delete;
    CasterSocket& operator=(const CasterSocket&) = delete;

    SOCKET Handle() const { return m_socket.Get(); }

    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    // Worker threads: connects to the address, waiting at most `timeout`.
    WaitResult Connect(const sockaddr_in& address, std::chrono::milliseconds timeout);
    // Worker threads: waits until the socket takes more bytes, at most `timeout`.
    WaitResult WaitWritable(std::chrono::milliseconds timeout);

  private:
    WaitResult Wait(short events, std::chrono::milliseconds timeout);

    platform::UniqueFd m_socket;
    platform::UniqueFd m_cancel;  // an eventfd made readable by Cancel()
    std::atomic<bool> m_cancelled{false};
};

}  // namespace uplink
