#pragma once
// The plain C interface of libstelvane-tls.so, the module that holds every call into OpenSSL.
// The program opens it with dlopen only when a link uses TLS, so that a station without TLS
// never maps OpenSSL (its relocations alone cost each process about 460 kB). Only C types
// cross this boundary: stelvaned carries its own copy of the C++ runtime, and the module
// must neither bring a second one nor let an exception or an allocation pass between them.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a function's meaning or signature changes; a module of another version
// is refused.
#define STELVANE_TLS_ABI 1

// Results of connect, read and write.
enum {
    STELVANE_TLS_OK = 0,
    STELVANE_TLS_WANT_READ = 1,   // call again once the socket is readable
    STELVANE_TLS_WANT_WRITE = 2,  // call again once the socket is writable
    STELVANE_TLS_CLOSED = 3,      // the peer sent the close alert
    STELVANE_TLS_ERROR = 4,
};

// Why a session could not be set up or its handshake failed.
enum {
    STELVANE_TLS_FAIL_NONE = 0,
    STELVANE_TLS_FAIL_EXPIRED = 1,
    STELVANE_TLS_FAIL_WRONG_HOST = 2,
    STELVANE_TLS_FAIL_UNKNOWN_ISSUER = 3,
    STELVANE_TLS_FAIL_HANDSHAKE = 4,
    STELVANE_TLS_FAIL_CA_FILE = 5,
};

typedef struct stelvane_tls stelvane_tls;

int stelvane_tls_abi(void);
// A client session on the connected socket fd for host (a name or an IP address), trusting
// the system's CAs and those of caFile (may be null or empty). Null with *failure set when
// it cannot be set up. The session does not own fd.
stelvane_tls* stelvane_tls_new(int fd, const char* host, const char* caFile, int* failure);
void stelvane_tls_free(stelvane_tls* session);
// One step of the handshake: OK, WANT_READ, WANT_WRITE or ERROR.
int stelvane_tls_connect(stelvane_tls* session);
// After a failed handshake: which check failed (FAIL_HANDSHAKE when none of the others).
int stelvane_tls_verify_failure(const stelvane_tls* session);
// *done is the byte count with OK.
int stelvane_tls_read(stelvane_tls* session, void* buffer, size_t length, size_t* done);
int stelvane_tls_write(stelvane_tls* session, const void* data, size_t length, size_t* done);
// Nonzero when decrypted bytes are waiting inside the session.
int stelvane_tls_pending(const stelvane_tls* session);
// Sends the close alert if the socket takes it at once.
void stelvane_tls_shutdown(stelvane_tls* session);

#ifdef __cplusplus
}
#endif
