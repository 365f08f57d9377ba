// The module's side of HttpModuleApi.h on libmicrohttpd. Written without the C++ library (no
// exceptions, no new, no std::), so that the module needs only libc, libmicrohttpd and the
// GnuTLS it is built with (which checks the console's certificate and key). The
// library parses every request and answers malformed ones itself; a complete request goes
// to the program's handler, which answers it before returning.
#include <arpa/inet.h>
#include <errno.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>

#include "web/server/module/HttpModuleApi.h"

#define STELVANE_HTTP_EXPORT extern "C" __attribute__((visibility("default")))

struct stelvane_http {
    MHD_Daemon* daemon;
    stelvane_http_limits limits;
    stelvane_http_handler handler;
    void* context;
    // The library reads them while it runs (copies of the program's, wiped when it stops).
    char* certificate;
    char* key;
};

struct stelvane_http_request {
    MHD_Connection* connection;
    const char* method;
    const char* path;
    char* body;  // malloc'd, with a terminating zero
    size_t size;
    int tooLarge;
    MHD_Result queued;
};

namespace {

// What is kept of a request between the library's calls: its body so far.
struct Upload {
    char* body;
    size_t size;
    int tooLarge;
};

bool DeclaresTooLarge(MHD_Connection* connection, size_t limit) {
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return length != nullptr && strtoull(length, nullptr, 10) > limit;
}

bool Append(Upload* upload, const char* data, size_t size) {
    char* grown = static_cast<char*>(realloc(upload->body, upload->size + size + 1));
    if (grown == nullptr) return false;
    memcpy(grown + upload->size, data, size);
    upload->size += size;
    grown[upload->size] = '\0';
    upload->body = grown;
    return true;
}

MHD_Result Handle(stelvane_http* server, MHD_Connection* connection, const char* url,
                  const char* method, const char* body, size_t size, int tooLarge) {
    stelvane_http_request request = {
        connection, method, url, const_cast<char*>(body ? body : ""), size, tooLarge, MHD_NO};
    server->handler(server->context, &request);
    return request.queued;
}

// The library calls this once when the headers are in, again for each piece of the body,
// and a last time with no data: then the request is complete and is answered.
MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char* data, size_t* size, void** state) {
    stelvane_http* server = static_cast<stelvane_http*>(cls);
    const size_t limit = server->limits.max_body_bytes;
    if (*state == nullptr) {
        if (DeclaresTooLarge(connection, limit)) {
            return Handle(server, connection, url, method, nullptr, 0, 1);
        }
        Upload* upload = static_cast<Upload*>(calloc(1, sizeof(Upload)));
        if (upload == nullptr) return MHD_NO;
        *state = upload;
        return MHD_YES;
    }
    Upload* upload = static_cast<Upload*>(*state);
    if (*size != 0) {
        if (upload->size + *size > limit) upload->tooLarge = 1;
        if (!upload->tooLarge && !Append(upload, data, *size)) return MHD_NO;
        *size = 0;
        return MHD_YES;
    }
    return Handle(server, connection, url, method, upload->tooLarge ? nullptr : upload->body,
                  upload->tooLarge ? 0 : upload->size, upload->tooLarge);
}

void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    Upload* upload = static_cast<Upload*>(*state);
    if (upload == nullptr) return;
    free(upload->body);
    free(upload);
    *state = nullptr;
}

// A copy of text, zero-terminated; null when text is null or memory ran out.
char* Copy(const char* text) {
    return text != nullptr ? strdup(text) : nullptr;
}

// Frees a copy that held a secret: its bytes are overwritten first.
void Wipe(char* text) {
    if (text == nullptr) return;
    explicit_bzero(text, strlen(text));
    free(text);
}

void FreeServer(stelvane_http* server) {
    Wipe(server->key);
    Wipe(server->certificate);
    free(server);
}

// The key identifiers of the certificate's public key and of the private key: equal only
// when the key is the certificate's.
bool KeyBelongs(gnutls_x509_crt_t certificate, gnutls_x509_privkey_t key) {
    unsigned char ofCertificate[64];
    unsigned char ofKey[64];
    size_t certificateSize = sizeof ofCertificate;
    size_t keySize = sizeof ofKey;
    return gnutls_x509_crt_get_key_id(certificate, GNUTLS_KEYID_USE_SHA256, ofCertificate,
                                      &certificateSize) == 0 &&
           gnutls_x509_privkey_get_key_id(key, GNUTLS_KEYID_USE_SHA256, ofKey, &keySize) == 0 &&
           certificateSize == keySize && memcmp(ofCertificate, ofKey, keySize) == 0;
}

struct ValueVisit {
    void (*each)(void*, const char*, const char*);
    void* context;
};

MHD_Result VisitValue(void* cls, MHD_ValueKind, const char* key, const char* value) {
    const ValueVisit* visit = static_cast<const ValueVisit*>(cls);
    visit->each(visit->context, key, value != nullptr ? value : "");
    return MHD_YES;
}

}  // namespace

STELVANE_HTTP_EXPORT int stelvane_http_abi(void) {
    return STELVANE_HTTP_ABI;
}

STELVANE_HTTP_EXPORT int stelvane_http_check_tls(const char* certificate, size_t certificate_size,
                                                 const char* key, size_t key_size, long long now,
                                                 long long* when) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) return STELVANE_HTTP_TLS_NO_TLS;
    gnutls_x509_crt_t parsedCertificate = nullptr;
    gnutls_x509_privkey_t parsedKey = nullptr;
    if (gnutls_x509_crt_init(&parsedCertificate) != 0) return STELVANE_HTTP_TLS_NOT_CERTIFICATE;
    if (gnutls_x509_privkey_init(&parsedKey) != 0) {
        gnutls_x509_crt_deinit(parsedCertificate);
        return STELVANE_HTTP_TLS_NOT_KEY;
    }
    // The first certificate of the text is the server's.
    const gnutls_datum_t certificateText = {
        reinterpret_cast<unsigned char*>(const_cast<char*>(certificate)),
        static_cast<unsigned>(certificate_size)};
    const gnutls_datum_t keyText = {reinterpret_cast<unsigned char*>(const_cast<char*>(key)),
                                    static_cast<unsigned>(key_size)};
    int verdict = STELVANE_HTTP_TLS_OK;
    if (gnutls_x509_crt_import(parsedCertificate, &certificateText, GNUTLS_X509_FMT_PEM) != 0) {
        verdict = STELVANE_HTTP_TLS_NOT_CERTIFICATE;
    } else if (gnutls_x509_privkey_import2(parsedKey, &keyText, GNUTLS_X509_FMT_PEM, nullptr, 0) !=
               0) {
        verdict = STELVANE_HTTP_TLS_NOT_KEY;
    } else if (!KeyBelongs(parsedCertificate, parsedKey)) {
        verdict = STELVANE_HTTP_TLS_KEY_MISMATCH;
    } else if (const long long from = gnutls_x509_crt_get_activation_time(parsedCertificate);
               from > now) {
        *when = from;
        verdict = STELVANE_HTTP_TLS_NOT_YET_VALID;
    } else if (const long long until = gnutls_x509_crt_get_expiration_time(parsedCertificate);
               until < now) {
        *when = until;
        verdict = STELVANE_HTTP_TLS_EXPIRED;
    }
    gnutls_x509_privkey_deinit(parsedKey);
    gnutls_x509_crt_deinit(parsedCertificate);
    return verdict;
}

STELVANE_HTTP_EXPORT stelvane_http* stelvane_http_start(const struct sockaddr* address, int ipv6,
                                                        const struct stelvane_http_limits* limits,
                                                        const char* certificate, const char* key,
                                                        stelvane_http_handler handler,
                                                        void* context, int* error) {
    stelvane_http* server = static_cast<stelvane_http*>(calloc(1, sizeof(stelvane_http)));
    if (server == nullptr) {
        *error = ENOMEM;
        return nullptr;
    }
    server->limits = *limits;
    server->handler = handler;
    server->context = context;
    const bool tls = certificate != nullptr && key != nullptr;
    if (tls) {
        server->certificate = Copy(certificate);
        server->key = Copy(key);
        if (server->certificate == nullptr || server->key == nullptr) {
            *error = ENOMEM;
            FreeServer(server);
            return nullptr;
        }
    }
    const uint16_t port = ntohs(ipv6 ? reinterpret_cast<const sockaddr_in6*>(address)->sin6_port
                                     : reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                           (ipv6 ? static_cast<unsigned>(MHD_USE_IPv6) : 0u) |
                           (tls ? static_cast<unsigned>(MHD_USE_TLS) : 0u);
    // The HTTPS options only with MHD_USE_TLS: the library refuses them without it.
    const MHD_OptionItem https[] = {
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, server->certificate},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, server->key},
        {MHD_OPTION_END, 0, nullptr},
    };
    errno = 0;
    server->daemon = MHD_start_daemon(
        flags, port, nullptr, nullptr, &OnRequest, server, MHD_OPTION_SOCK_ADDR, address,
        MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits->connection_memory, MHD_OPTION_CONNECTION_LIMIT, limits->max_connections,
        MHD_OPTION_CONNECTION_TIMEOUT, limits->idle_timeout_seconds, MHD_OPTION_STRICT_FOR_CLIENT,
        1, MHD_OPTION_ARRAY, https, MHD_OPTION_END);
    if (server->daemon == nullptr) {
        *error = errno;
        FreeServer(server);
        return nullptr;
    }
    return server;
}

STELVANE_HTTP_EXPORT void stelvane_http_stop(stelvane_http* server) {
    if (server == nullptr) return;
    MHD_stop_daemon(server->daemon);  // joins the library's thread
    FreeServer(server);
}

STELVANE_HTTP_EXPORT unsigned stelvane_http_port(const stelvane_http* server) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(server->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info != nullptr ? info->port : 0;
}

STELVANE_HTTP_EXPORT const char* stelvane_http_method(const stelvane_http_request* request) {
    return request->method;
}

STELVANE_HTTP_EXPORT const char* stelvane_http_path(const stelvane_http_request* request) {
    return request->path;
}

STELVANE_HTTP_EXPORT int stelvane_http_too_large(const stelvane_http_request* request) {
    return request->tooLarge;
}

STELVANE_HTTP_EXPORT const char* stelvane_http_body(const stelvane_http_request* request,
                                                    size_t* size) {
    *size = request->size;
    return request->body;
}

STELVANE_HTTP_EXPORT void stelvane_http_values(const stelvane_http_request* request, int kind,
                                               void (*each)(void*, const char*, const char*),
                                               void* context) {
    ValueVisit visit = {each, context};
    MHD_get_connection_values(request->connection,
                              kind == STELVANE_HTTP_COOKIE ? MHD_COOKIE_KIND : MHD_HEADER_KIND,
                              &VisitValue, &visit);
}

STELVANE_HTTP_EXPORT void stelvane_http_peer(const stelvane_http_request* request, char* buffer,
                                             size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(request->connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return;
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, buffer,
                  static_cast<socklen_t>(size));
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, buffer,
                  static_cast<socklen_t>(size));
    }
}

STELVANE_HTTP_EXPORT int stelvane_http_respond(stelvane_http_request* request, int status,
                                               const char* const* headers, size_t header_count,
                                               const char* body, size_t body_size) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body_size, const_cast<char*>(body != nullptr ? body : ""), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return 0;
    for (size_t i = 0; i < header_count; ++i) {
        MHD_add_response_header(response, headers[2 * i], headers[2 * i + 1]);
    }
    request->queued =
        MHD_queue_response(request->connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return request->queued == MHD_YES;
}
