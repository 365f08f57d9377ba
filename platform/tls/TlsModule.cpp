// The module's side of TlsModuleApi.h. Written without the C++ library (no exceptions, no
// new, no std::), so that the module needs only libc and OpenSSL.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <time.h>

#include "platform/tls/TlsModuleApi.h"

#define STELVANE_TLS_EXPORT extern "C" __attribute__((visibility("default")))

struct stelvane_tls {
    SSL_CTX* context;
    SSL* ssl;
};

namespace {

bool IsIpAddress(const char* host) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, host, &v4) == 1 || ::inet_pton(AF_INET6, host, &v6) == 1;
}

// Null with *failure set when the context cannot be made or the CA file cannot be read.
SSL_CTX* MakeContext(const char* caFile, int* failure) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        *failure = STELVANE_TLS_FAIL_HANDSHAKE;
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // The system's store always counts; a private caster's CA comes on top of it, so one CA
    // file serves every connection, public casters included.
    SSL_CTX_set_default_verify_paths(context);
    if (caFile != nullptr && caFile[0] != '\0' &&
        SSL_CTX_load_verify_locations(context, caFile, nullptr) != 1) {
        SSL_CTX_free(context);
        *failure = STELVANE_TLS_FAIL_CA_FILE;
        return nullptr;
    }
    // Casters often close TCP without the close alert; the stream has still ended there.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Partial writes let a non-blocking sender move on with what the socket took.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

bool SetPeerName(SSL* ssl, const char* host) {
    if (IsIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
    // SNI is for names only; the certificate must carry the same name.
    return SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
}

// The result of the last call on the session, with OpenSSL's error queue emptied for the next.
int Outcome(SSL* ssl, int result) {
    const int error = SSL_get_error(ssl, result);
    ERR_clear_error();
    switch (error) {
        case SSL_ERROR_WANT_READ:
            return STELVANE_TLS_WANT_READ;
        case SSL_ERROR_WANT_WRITE:
            return STELVANE_TLS_WANT_WRITE;
        case SSL_ERROR_ZERO_RETURN:
            return STELVANE_TLS_CLOSED;
        default:
            return STELVANE_TLS_ERROR;
    }
}

}  // namespace

STELVANE_TLS_EXPORT int stelvane_tls_abi(void) {
    return STELVANE_TLS_ABI;
}

STELVANE_TLS_EXPORT stelvane_tls* stelvane_tls_new(int fd, const char* host, const char* caFile,
                                                   int* failure) {
    *failure = STELVANE_TLS_FAIL_NONE;
    auto* session = static_cast<stelvane_tls*>(calloc(1, sizeof(stelvane_tls)));
    if (session == nullptr) {
        *failure = STELVANE_TLS_FAIL_HANDSHAKE;
        return nullptr;
    }
    session->context = MakeContext(caFile, failure);
    if (session->context != nullptr) session->ssl = SSL_new(session->context);
    if (session->ssl != nullptr && SSL_set_fd(session->ssl, fd) == 1 &&
        SetPeerName(session->ssl, host))
        return session;
    ERR_clear_error();
    if (*failure == STELVANE_TLS_FAIL_NONE) *failure = STELVANE_TLS_FAIL_HANDSHAKE;
    stelvane_tls_free(session);
    return nullptr;
}

STELVANE_TLS_EXPORT void stelvane_tls_free(stelvane_tls* session) {
    if (session == nullptr) return;
    SSL_free(session->ssl);
    SSL_CTX_free(session->context);
    free(session);
}

STELVANE_TLS_EXPORT int stelvane_tls_connect(stelvane_tls* session) {
    const int result = SSL_connect(session->ssl);
    return result == 1 ? STELVANE_TLS_OK : Outcome(session->ssl, result);
}

STELVANE_TLS_EXPORT int stelvane_tls_verify_failure(const stelvane_tls* session) {
    switch (SSL_get_verify_result(session->ssl)) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return STELVANE_TLS_FAIL_EXPIRED;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return STELVANE_TLS_FAIL_WRONG_HOST;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return STELVANE_TLS_FAIL_UNKNOWN_ISSUER;
        default:  // X509_V_OK included: the handshake failed for another reason
            return STELVANE_TLS_FAIL_HANDSHAKE;
    }
}

STELVANE_TLS_EXPORT int stelvane_tls_read(stelvane_tls* session, void* buffer, size_t length,
                                          size_t* done) {
    *done = 0;
    const int result = SSL_read_ex(session->ssl, buffer, length, done);
    return result == 1 ? STELVANE_TLS_OK : Outcome(session->ssl, result);
}

STELVANE_TLS_EXPORT int stelvane_tls_write(stelvane_tls* session, const void* data, size_t length,
                                           size_t* done) {
    *done = 0;
    const int result = SSL_write_ex(session->ssl, data, length, done);
    return result == 1 ? STELVANE_TLS_OK : Outcome(session->ssl, result);
}

STELVANE_TLS_EXPORT int stelvane_tls_pending(const stelvane_tls* session) {
    return SSL_pending(session->ssl) > 0;
}

STELVANE_TLS_EXPORT void stelvane_tls_shutdown(stelvane_tls* session) {
    // One try: a socket that cannot take the alert now is closed without it.
    SSL_shutdown(session->ssl);
    ERR_clear_error();
}

// The server's side, for the local caster.

struct stelvane_tls_server {
    SSL_CTX* context;
};

namespace {

// A key with a passphrase is refused rather than asked for: nobody is there to type it.
int NoPassphrase(char*, int, int, void*) {
    return 0;
}

// Seconds since 1970 of an ASN.1 time; false when it cannot be read.
bool Seconds(const ASN1_TIME* time, long long* seconds) {
    struct tm parts = {};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return false;
    *seconds = static_cast<long long>(timegm(&parts));
    return true;
}

// The verdict on the server's certificate and its key, the certificate checked for now.
int Check(X509* certificate, EVP_PKEY* key, long long now, long long* when) {
    long long from = 0;
    long long until = 0;
    if (certificate == nullptr) return STELVANE_TLS_SERVER_NOT_CERTIFICATE;
    if (key == nullptr) return STELVANE_TLS_SERVER_NOT_KEY;
    if (X509_check_private_key(certificate, key) != 1) return STELVANE_TLS_SERVER_KEY_MISMATCH;
    if (!Seconds(X509_get0_notBefore(certificate), &from) ||
        !Seconds(X509_get0_notAfter(certificate), &until)) {
        return STELVANE_TLS_SERVER_NOT_CERTIFICATE;
    }
    if (from > now) {
        *when = from;
        return STELVANE_TLS_SERVER_NOT_YET_VALID;
    }
    if (until < now) {
        *when = until;
        return STELVANE_TLS_SERVER_EXPIRED;
    }
    return STELVANE_TLS_SERVER_OK;
}

}  // namespace

STELVANE_TLS_EXPORT stelvane_tls_server* stelvane_tls_server_new(const char* certificate,
                                                                 size_t certificate_size,
                                                                 const char* key, size_t key_size,
                                                                 long long now, int* verdict,
                                                                 long long* when) {
    BIO* text = BIO_new_mem_buf(certificate, static_cast<int>(certificate_size));
    BIO* keyText = BIO_new_mem_buf(key, static_cast<int>(key_size));
    X509* first =
        text != nullptr ? PEM_read_bio_X509(text, nullptr, &NoPassphrase, nullptr) : nullptr;
    EVP_PKEY* parsedKey = keyText != nullptr
                              ? PEM_read_bio_PrivateKey(keyText, nullptr, &NoPassphrase, nullptr)
                              : nullptr;
    *verdict = Check(first, parsedKey, now, when);
    SSL_CTX* context = nullptr;
    if (*verdict == STELVANE_TLS_SERVER_OK) {
        context = SSL_CTX_new(TLS_server_method());
        bool ok = context != nullptr &&
                  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
                  SSL_CTX_use_certificate(context, first) == 1 &&
                  SSL_CTX_use_PrivateKey(context, parsedKey) == 1 &&
                  SSL_CTX_check_private_key(context) == 1;
        // The rest of the text is the chain, sent after the server's certificate.
        for (X509* next;
             ok && (next = PEM_read_bio_X509(text, nullptr, &NoPassphrase, nullptr)) != nullptr;) {
            ok = SSL_CTX_add0_chain_cert(context, next) == 1;
            if (!ok) X509_free(next);
        }
        if (!ok) {
            SSL_CTX_free(context);
            context = nullptr;
            *verdict = STELVANE_TLS_SERVER_FAILED;
        }
    }
    EVP_PKEY_free(parsedKey);
    X509_free(first);
    BIO_free(keyText);
    BIO_free(text);
    ERR_clear_error();
    if (context == nullptr) return nullptr;
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    auto* server = static_cast<stelvane_tls_server*>(calloc(1, sizeof(stelvane_tls_server)));
    if (server == nullptr) {
        SSL_CTX_free(context);
        *verdict = STELVANE_TLS_SERVER_FAILED;
        return nullptr;
    }
    server->context = context;
    return server;
}

STELVANE_TLS_EXPORT void stelvane_tls_server_free(stelvane_tls_server* server) {
    if (server == nullptr) return;
    SSL_CTX_free(server->context);
    free(server);
}

STELVANE_TLS_EXPORT stelvane_tls* stelvane_tls_accept_new(stelvane_tls_server* server, int fd) {
    auto* session = static_cast<stelvane_tls*>(calloc(1, sizeof(stelvane_tls)));
    if (session == nullptr) return nullptr;
    // The session holds its own reference, so that stelvane_tls_free frees it like a client's.
    SSL_CTX_up_ref(server->context);
    session->context = server->context;
    session->ssl = SSL_new(server->context);
    if (session->ssl != nullptr && SSL_set_fd(session->ssl, fd) == 1) return session;
    ERR_clear_error();
    stelvane_tls_free(session);
    return nullptr;
}

STELVANE_TLS_EXPORT int stelvane_tls_accept(stelvane_tls* session) {
    const int result = SSL_accept(session->ssl);
    return result == 1 ? STELVANE_TLS_OK : Outcome(session->ssl, result);
}
