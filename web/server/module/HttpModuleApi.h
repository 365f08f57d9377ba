#pragma once
// The plain C interface of libstelvane-http.so, the module that holds every call into the
// HTTP server library. The program opens it with dlopen only when the web console is on, so
// that a station without the console maps none of the server library's code. Only C types cross
// this boundary: stelvaned carries its own copy of the C++ runtime, and the module must neither
// bring a second one nor let an exception or an allocation pass between them.
#include <stddef.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a function's meaning or signature changes; a module of another version
// is refused.
#define STELVANE_HTTP_ABI 3

// Kinds of request values.
enum { STELVANE_HTTP_HEADER = 0, STELVANE_HTTP_COOKIE = 1 };

typedef struct stelvane_http stelvane_http;
typedef struct stelvane_http_request stelvane_http_request;

struct stelvane_http_limits {
    size_t max_body_bytes;     // a larger body is not read: the library answers 413
    size_t connection_memory;  // request line and headers must fit, else the library answers 400
    unsigned max_connections;
    unsigned idle_timeout_seconds;
};

// Called on the library's thread with each complete request, which must be answered with
// stelvane_http_respond before the call returns. The request is valid during the call only.
typedef void (*stelvane_http_handler)(void* context, stelvane_http_request* request);

// What stelvane_http_check_tls finds of a certificate and its key.
enum {
    STELVANE_HTTP_TLS_OK = 0,
    STELVANE_HTTP_TLS_NO_TLS = 1,           // the module's HTTPS half cannot be opened
    STELVANE_HTTP_TLS_NOT_CERTIFICATE = 2,  // no PEM certificate in the text
    STELVANE_HTTP_TLS_NOT_KEY = 3,          // no PEM private key (or one with a passphrase)
    STELVANE_HTTP_TLS_KEY_MISMATCH = 4,     // the key is not the certificate's
    STELVANE_HTTP_TLS_NOT_YET_VALID = 5,    // *when: from when it is valid
    STELVANE_HTTP_TLS_EXPIRED = 6           // *when: when it expired
};

int stelvane_http_abi(void);
// Checks certificate (PEM text, the server's certificate first, its chain after it) and key
// (PEM text) against each other and the clock, at now (seconds since 1970). *when is set
// for the two verdicts about time.
int stelvane_http_check_tls(const char* certificate, size_t certificate_size, const char* key,
                            size_t key_size, long long now, long long* when);
// Listens on address (its port 0: one the system picks) and serves on a thread of the
// library: HTTPS with certificate and key (PEM text, copied, zero-terminated) when both are
// given, else plain HTTP. Null with *error set to an errno value (0 when none is known) when
// it cannot.
stelvane_http* stelvane_http_start(const struct sockaddr* address, int ipv6,
                                   const struct stelvane_http_limits* limits,
                                   const char* certificate, const char* key,
                                   stelvane_http_handler handler, void* context, int* error);
// Stops listening and joins the library's thread: the handler is no longer called.
void stelvane_http_stop(stelvane_http* server);
unsigned stelvane_http_port(const stelvane_http* server);

// Within the handler.
const char* stelvane_http_method(const stelvane_http_request* request);
const char* stelvane_http_path(const stelvane_http_request* request);  // without the query
// Nonzero when the body was larger than the limit (and was not kept). Never, since the
// library answers such a request itself; kept for the interface's sake.
int stelvane_http_too_large(const stelvane_http_request* request);
const char* stelvane_http_body(const stelvane_http_request* request, size_t* size);
// Calls each for every value of a kind, in the order received; names as sent.
void stelvane_http_values(const stelvane_http_request* request, int kind,
                          void (*each)(void* context, const char* name, const char* value),
                          void* context);
// The client's address as text, without its port ("" when unknown), in buffer.
void stelvane_http_peer(const stelvane_http_request* request, char* buffer, size_t size);
// The answer: header_count name and value pairs in headers (2 * header_count strings) and
// the body, copied. Nonzero when it was queued.
int stelvane_http_respond(stelvane_http_request* request, int status, const char* const* headers,
                          size_t header_count, const char* body, size_t body_size);

#ifdef __cplusplus
}
#endif
