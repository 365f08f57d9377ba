// The HTTPS half of the HTTP module (HttpsModuleApi.h): OpenSSL checks the console's
// certificate and key and carries each connection's TLS under libevent's bufferevents.
// Written without the C++ library, like the HTTP module, so that it needs only libc,
// libevent and OpenSSL (the same OpenSSL the program's TLS module uses).
#include <event2/bufferevent.h>
#include <event2/bufferevent_ssl.h>
#include <event2/event.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "web/server/module/HttpModuleApi.h"
#include "web/server/module/HttpsModuleApi.h"

#define STELVANE_HTTPS_EXPORT extern "C" __attribute__((visibility("default")))

struct stelvane_https {
    SSL_CTX* context;
};

namespace {

// A key with a passphrase is refused rather than asked for: nobody is there to type it.
int NoPassphrase(char*, int, int, void*) {
    return 0;
}

X509* ReadCertificate(BIO* text) {
    return PEM_read_bio_X509(text, nullptr, &NoPassphrase, nullptr);
}

EVP_PKEY* ReadKey(const char* key, size_t size) {
    BIO* text = BIO_new_mem_buf(key, static_cast<int>(size));
    if (text == nullptr) return nullptr;
    EVP_PKEY* parsed = PEM_read_bio_PrivateKey(text, nullptr, &NoPassphrase, nullptr);
    BIO_free(text);
    return parsed;
}

// Seconds since 1970 of an ASN.1 time; false when it cannot be read.
bool Seconds(const ASN1_TIME* time, long long* seconds) {
    struct tm parts = {};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return false;
    *seconds = static_cast<long long>(timegm(&parts));
    return true;
}

}  // namespace

STELVANE_HTTPS_EXPORT int stelvane_https_abi(void) {
    return STELVANE_HTTPS_ABI;
}

STELVANE_HTTPS_EXPORT int stelvane_https_check(const char* certificate, size_t certificate_size,
                                               const char* key, size_t key_size, long long now,
                                               long long* when) {
    int verdict = STELVANE_HTTP_TLS_OK;
    // The first certificate of the text is the server's.
    BIO* text = BIO_new_mem_buf(certificate, static_cast<int>(certificate_size));
    X509* parsedCertificate = text != nullptr ? ReadCertificate(text) : nullptr;
    EVP_PKEY* parsedKey = nullptr;
    long long from = 0;
    long long until = 0;
    if (parsedCertificate == nullptr) {
        verdict = STELVANE_HTTP_TLS_NOT_CERTIFICATE;
    } else if ((parsedKey = ReadKey(key, key_size)) == nullptr) {
        verdict = STELVANE_HTTP_TLS_NOT_KEY;
    } else if (X509_check_private_key(parsedCertificate, parsedKey) != 1) {
        verdict = STELVANE_HTTP_TLS_KEY_MISMATCH;
    } else if (!Seconds(X509_get0_notBefore(parsedCertificate), &from) ||
               !Seconds(X509_get0_notAfter(parsedCertificate), &until)) {
        verdict = STELVANE_HTTP_TLS_NOT_CERTIFICATE;
    } else if (from > now) {
        *when = from;
        verdict = STELVANE_HTTP_TLS_NOT_YET_VALID;
    } else if (until < now) {
        *when = until;
        verdict = STELVANE_HTTP_TLS_EXPIRED;
    }
    EVP_PKEY_free(parsedKey);
    X509_free(parsedCertificate);
    BIO_free(text);
    ERR_clear_error();
    return verdict;
}

STELVANE_HTTPS_EXPORT stelvane_https* stelvane_https_new(const char* certificate, const char* key) {
    stelvane_https* https = static_cast<stelvane_https*>(calloc(1, sizeof(stelvane_https)));
    if (https == nullptr) return nullptr;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* text = BIO_new_mem_buf(certificate, -1);
    X509* first = text != nullptr ? ReadCertificate(text) : nullptr;
    EVP_PKEY* parsedKey = ReadKey(key, strlen(key));
    bool ok = context != nullptr && first != nullptr && parsedKey != nullptr &&
              SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
              SSL_CTX_use_certificate(context, first) == 1 &&
              SSL_CTX_use_PrivateKey(context, parsedKey) == 1 &&
              SSL_CTX_check_private_key(context) == 1;
    // The rest of the text is the chain, sent after the server's certificate.
    for (X509* next; ok && (next = ReadCertificate(text)) != nullptr;) {
        ok = SSL_CTX_add0_chain_cert(context, next) == 1;
        if (!ok) X509_free(next);
    }
    EVP_PKEY_free(parsedKey);
    X509_free(first);
    BIO_free(text);
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(context);
        free(https);
        return nullptr;
    }
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    https->context = context;
    return https;
}

STELVANE_HTTPS_EXPORT void stelvane_https_free(stelvane_https* https) {
    if (https == nullptr) return;
    SSL_CTX_free(https->context);
    free(https);
}

STELVANE_HTTPS_EXPORT struct bufferevent* stelvane_https_bufferevent(stelvane_https* https,
                                                                     struct event_base* base) {
    SSL* session = SSL_new(https->context);
    if (session == nullptr) return nullptr;
    // Once made, the bufferevent owns the session and frees it with itself.
    bufferevent* connection = bufferevent_openssl_socket_new(
        base, -1, session, BUFFEREVENT_SSL_ACCEPTING, BEV_OPT_CLOSE_ON_FREE);
    if (connection == nullptr) {
        SSL_free(session);
        return nullptr;
    }
    // A browser that closes without TLS's closing message has still said everything.
    bufferevent_openssl_set_allow_dirty_shutdown(connection, 1);
    return connection;
}
