#pragma once
// The plain C interface of libstelvane-https.so, the HTTPS half of the HTTP module. The HTTP
// module opens it with dlopen, from its own folder, only when a certificate is checked or
// HTTPS is served, so that a console serving plain HTTP maps neither it nor OpenSSL. Only
// libevent's and C types cross this boundary, like HttpModuleApi.h's.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a function's meaning or signature changes; a half of another version is
// refused.
#define STELVANE_HTTPS_ABI 1

struct event_base;
struct bufferevent;
typedef struct stelvane_https stelvane_https;

int stelvane_https_abi(void);
// The verdicts of stelvane_http_check_tls (HttpModuleApi.h), with the same arguments.
int stelvane_https_check(const char* certificate, size_t certificate_size, const char* key,
                         size_t key_size, long long now, long long* when);
// What serves HTTPS with certificate (PEM, the server's first, its chain after it) and key
// (PEM); null when they cannot be used together.
stelvane_https* stelvane_https_new(const char* certificate, const char* key);
void stelvane_https_free(stelvane_https* https);
// A bufferevent, without its socket yet, that accepts one TLS connection on base; it closes
// the socket when freed. Null when memory ran out.
struct bufferevent* stelvane_https_bufferevent(stelvane_https* https, struct event_base* base);

#ifdef __cplusplus
}
#endif
