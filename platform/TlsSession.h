#pragma once
// TLS on a connected TCP socket, as a client: TLS 1.2 or later, the server's name sent (SNI)
// and checked against its certificate, the chain verified against the system's CA store and,
// when one is configured, a CA file of the user's. There is no way to turn a check off and no
// fall-back to plain TCP: a failed handshake is a failed connection.
//
// The session does not own the descriptor; its owner keeps it open while the session lives.
// OpenSSL, which does the work inside a module loaded on the first session, writes with
// write(), so the process must ignore SIGPIPE, as the program does from its start. Any thread, one
// call at a time: every call takes the session's lock, so a sender thread and the window thread may
// share one session, but never run inside OpenSSL together.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

struct stelvane_tls;

namespace platform {

struct TlsModule;

struct TlsOptions {
    std::string caFile;  // PEM file with the certificates of a private caster's CA; may be empty
};

// Why a handshake failed, in the words a user can act on.
enum class TlsFailure {
    kNone,
    kExpired,        // the certificate has expired or is not yet valid
    kWrongHost,      // the certificate is for another host name
    kUnknownIssuer,  // the chain ends at a CA that is not trusted
    kHandshake,      // anything else: no TLS on the port, an old protocol, a broken peer
    kCaFile,         // the configured CA file cannot be read
    kTimedOut,       // the time limit passed first
    kCancelled,      // the wait was cancelled
    kModule,         // the TLS module cannot be loaded (a broken or partial installation)
};

// The failure as a short text of the program's own, e.g. "证书已过期".
std::string TlsFailureText(TlsFailure failure);

class TlsSession {
  public:
    struct IoResult {
        enum Status { kOk, kWouldBlock, kClosed, kError };
        Status status = kError;
        std::size_t bytes = 0;  // with kOk
    };

    // A session for the socket fd to host; null with *failure set when no session can be set
    // up (kCaFile for an unreadable CA file, kModule when the TLS module cannot be loaded,
    // kHandshake otherwise). The first call loads the module.
    static std::unique_ptr<TlsSession> Create(int fd, const std::string& host,
                                              const TlsOptions& options, TlsFailure* failure);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the handshake on the non-blocking socket, waiting at most timeout; a readable
    // cancelFd (an eventfd, or -1 for none) ends the wait at once.
    TlsFailure Handshake(std::chrono::milliseconds timeout, int cancelFd = -1);

    // Without waiting. kWouldBlock: try again when the socket is ready (for reading or
    // writing: TLS may need either for both calls). kClosed: the peer ended the stream.
    IoResult Read(void* buffer, std::size_t length);
    IoResult Write(const void* data, std::size_t length);
    // The same in the terms of recv() and send(): the byte count, 0 when the peer ended the
    // stream (Receive only), or -1 with errno EAGAIN (wait for the socket), EPIPE (Send after
    // the peer's end) or ECONNRESET (a broken record stream, which ends the link like a reset).
    ssize_t Receive(void* buffer, std::size_t length);
    ssize_t Send(const void* data, std::size_t length);
    // One step of a server session's handshake (see TlsServer), without waiting.
    enum class AcceptStatus { kDone, kWantRead, kWantWrite, kFailed };
    AcceptStatus AcceptStep();

    // Decrypted bytes waiting inside the session, which the socket's readiness cannot show.
    bool HasPendingData();
    // Sends the close alert if the socket takes it at once; never waits.
    void Shutdown();

  private:
    friend class TlsServer;
    struct Handles;
    // A session of the module's, for fd; owns session.
    static std::unique_ptr<TlsSession> Adopt(const TlsModule* module, stelvane_tls* session,
                                             int fd);
    explicit TlsSession(std::unique_ptr<Handles> handles);
    TlsFailure VerifyFailure() const;

    std::unique_ptr<Handles> m_handles;
    std::mutex m_mutex;
};

}  // namespace platform
