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
#define STELVANE_TLS_ABI 2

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
typedef struct stelvane_tls_server stelvane_tls_server;

// What stelvane_tls_server_new finds of a server's certificate and key.
enum {
    STELVANE_TLS_SERVER_OK = 0,
    STELVANE_TLS_SERVER_NOT_CERTIFICATE = 1,  // no PEM certificate in the text
    STELVANE_TLS_SERVER_NOT_KEY = 2,          // no PEM private key (or one with a passphrase)
    STELVANE_TLS_SERVER_KEY_MISMATCH = 3,     // the key is not the certificate's
    STELVANE_TLS_SERVER_NOT_YET_VALID = 4,    // *when: from when it is valid
    STELVANE_TLS_SERVER_EXPIRED = 5,          // *when: when it expired
    STELVANE_TLS_SERVER_FAILED = 6,           // OpenSSL could not make the context
};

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

// What accepts TLS 1.2 or later with certificate (PEM, the server's first, its chain after
// it) and key (PEM), checked against now (seconds since 1970) first. Null with *verdict set
// (and *when for the two dates) when they cannot serve.
stelvane_tls_server* stelvane_tls_server_new(const char* certificate, size_t certificate_size,
                                             const char* key, size_t key_size, long long now,
                                             int* verdict, long long* when);
void stelvane_tls_server_free(stelvane_tls_server* server);
// A server session on the accepted socket fd (not owned); null when memory ran out. It
// keeps what it needs of server, which may be freed before it.
stelvane_tls* stelvane_tls_accept_new(stelvane_tls_server* server, int fd);
// One step of the server's handshake: OK, WANT_READ, WANT_WRITE or ERROR.
int stelvane_tls_accept(stelvane_tls* session);

#ifdef __cplusplus
}
#endif
