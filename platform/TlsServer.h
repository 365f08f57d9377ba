#pragma once
// TLS as a server, for the local caster: a certificate and its key, checked once when the
// server is made, and a session for each accepted socket. TLS 1.2 or later; the client is
// not asked for a certificate. The module is loaded on the first use, like a client's.
// Any thread; the sessions follow TlsSession's rules.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/TlsSession.h"

struct stelvane_tls_server;

namespace platform {

struct TlsModule;

class TlsServer {
  public:
    enum class Verdict {
        kOk,
        kModule,          // the TLS module cannot be loaded (TlsModuleError() says why)
        kNotCertificate,  // no PEM certificate in the text
        kNotKey,          // no PEM private key, or one with a passphrase
        kKeyMismatch,     // the key is not the certificate's
        kNotYetValid,     // *when: from when it is valid (seconds since 1970)
        kExpired,         // *when: when it expired
        kFailed,          // the TLS library could not use them
    };

    // A server for certificate (PEM, the server's first, its chain after it) and key (PEM),
    // checked against now (seconds since 1970); null with *verdict (and *when) otherwise.
    static std::unique_ptr<TlsServer> Create(std::string_view certificate, std::string_view key,
                                             std::int64_t now, Verdict* verdict,
                                             std::int64_t* when);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // A session on the accepted, non-blocking socket fd (not owned), its handshake to be run
    // with TlsSession::AcceptStep; null when memory ran out.
    std::unique_ptr<TlsSession> Accept(int fd);

  private:
    TlsServer(const TlsModule* module, stelvane_tls_server* server);

    const TlsModule* m_module;
    stelvane_tls_server* m_server;
};

}  // namespace platform
