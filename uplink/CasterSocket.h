#pragma once
// The TCP socket to the caster, shared by the window thread, the connect thread and the send
// thread: whoever holds the last reference closes the descriptor, so its number can never be
// reused under a thread that still writes to it. Cancel() (any thread) ends every wait on
// the socket at once, now and later; the window thread calls it when it closes a connection.
#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/Connector.h"
#include "platform/LinkLimits.h"
#include "platform/TlsSession.h"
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

    CasterSocket(platform::UniqueFd socket, platform::UniqueFd cancel,
                 const platform::LinkLimits& limits = {});
    CasterSocket(const CasterSocket&) = delete;
    CasterSocket& operator=(const CasterSocket&) = delete;

    SOCKET Handle() const { return m_socket.Get(); }

    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    // Connect thread: connects to host:port through the program's connect routine (every
    // address of the name, IPv6 and IPv4), waiting at most `timeout`. The connection takes
    // over this socket's descriptor number, so Handle() stays what it was.
    platform::ConnectStatus Connect(const std::string& host, unsigned short port,
                                    std::chrono::milliseconds timeout);
    // Worker threads: waits until the socket takes more bytes, at most `timeout`.
    WaitResult WaitWritable(std::chrono::milliseconds timeout);

    // Connect thread, once connected: TLS to host within `timeout`. On kFailed TlsFailure()
    // says why. From then on Send and Receive carry every byte through TLS; that is settled
    // before the connect report, so every later user of the socket sees it.
    WaitResult StartTls(const std::string& host, const platform::TlsOptions& options,
                        std::chrono::milliseconds timeout);
    platform::TlsFailure TlsFailure() const { return m_tlsFailure; }
    // After a failed Connect: the error of the last address tried (0 before any).
    int ConnectError() const { return m_connectError; }
    bool UsesTls() const { return m_tls != nullptr; }

    // Any thread, without waiting: as send() and recv() with MSG_DONTWAIT (-1 with errno set;
    // EAGAIN when the socket must become ready first), through TLS when the link uses it.
    ssize_t Send(const void* data, std::size_t length);
    ssize_t Receive(void* buffer, std::size_t length);
    // Bytes already decrypted that the socket's readiness will not announce.
    bool HasPendingData();

  private:
    WaitResult Wait(short events, std::chrono::milliseconds timeout);

    platform::UniqueFd m_socket;
    platform::UniqueFd m_cancel;  // an eventfd made readable by Cancel()
    const platform::LinkLimits m_limits;
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<platform::TlsSession> m_tls;
    std::atomic<platform::TlsFailure> m_tlsFailure{platform::TlsFailure::kNone};
    std::atomic<int> m_connectError{0};
};

// The numeric address a connected socket reached, or an empty text.
std::string PeerAddressOf(SOCKET socket);

}  // namespace uplink
