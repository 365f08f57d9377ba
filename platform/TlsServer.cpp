/*
 * Builds a TLS server from a PEM certificate and key through the loaded module, turning the
 * module's integer verdict into Verdict and its time into *when, and hands out a session for each
 * accepted socket. The server owns the module's server handle and frees it in the destructor; each
 * session made by Accept goes through TlsSession::Adopt and owns its own module session.
 */
#include "platform/TlsServer.h"

#include "platform/TlsModuleLoader.h"

namespace platform {

std::unique_ptr<TlsServer> TlsServer::Create(std::string_view certificate, std::string_view key,
                                             std::int64_t now, Verdict* verdict,
                                             std::int64_t* when) {
    *when = 0;
    const TlsModule* module = LoadTlsModule();
    if (module == nullptr) {
        *verdict = Verdict::kModule;
        return nullptr;
    }
    // Preset to failure, so a module that never writes result counts as failed.
    int result = STELVANE_TLS_SERVER_FAILED;
    long long moment = 0;
    stelvane_tls_server* server = module->serverNew(certificate.data(), certificate.size(),
                                                    key.data(), key.size(), now, &result, &moment);
    *when = moment;
    switch (result) {
        case STELVANE_TLS_SERVER_OK:
            *verdict = server != nullptr ? Verdict::kOk : Verdict::kFailed;
            break;
        case STELVANE_TLS_SERVER_NOT_CERTIFICATE:
            *verdict = Verdict::kNotCertificate;
            break;
        case STELVANE_TLS_SERVER_NOT_KEY:
            *verdict = Verdict::kNotKey;
            break;
        case STELVANE_TLS_SERVER_KEY_MISMATCH:
            *verdict = Verdict::kKeyMismatch;
            break;
        case STELVANE_TLS_SERVER_NOT_YET_VALID:
            *verdict = Verdict::kNotYetValid;
            break;
        case STELVANE_TLS_SERVER_EXPIRED:
            *verdict = Verdict::kExpired;
            break;
        default:
            *verdict = Verdict::kFailed;
            break;
    }
    // The verdict has been set on both paths; only a non-null server is wrapped.
    if (server == nullptr) return nullptr;
    return std::unique_ptr<TlsServer>(new TlsServer(module, server));
}

TlsServer::TlsServer(const TlsModule* module, stelvane_tls_server* server)
    : m_module(module), m_server(server) {}

TlsServer::~TlsServer() {
    // This drops only the server's reference to the context, because each session from Accept took
    // a reference of its own in the module.
    m_module->serverFree(m_server);
}

std::unique_ptr<TlsSession> TlsServer::Accept(int fd) {
    stelvane_tls* session = m_module->acceptNew(m_server, fd);
    if (session == nullptr) return nullptr;
    return TlsSession::Adopt(m_module, session, fd);
}

}  // namespace platform
