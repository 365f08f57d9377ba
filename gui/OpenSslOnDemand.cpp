// The window's OpenSSL, loaded when the first TLS session starts rather than at start-up.
//
// Merely loading libssl and libcrypto (relocating their tables) costs the process about
// 1.7 MB of resident memory, though most windows never open a TLS connection. The window is
// linked with --as-needed and this file defines every OpenSSL function the TLS session calls,
// so the libraries are not among its dependencies; each definition forwards to the real one,
// found with dlopen on the first call. Should the session start calling another OpenSSL
// function, the linker keeps libssl as a dependency again: the window still works, it only
// loads OpenSSL at start-up once more (`readelf -d stelvane` shows it).
#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <type_traits>

namespace {

#define STELVANE_STRINGIFY_INNER(x) #x
#define STELVANE_STRINGIFY(x) STELVANE_STRINGIFY_INNER(x)
// The library the headers were built with; it brings libcrypto with it.
constexpr const char* kLibrary = "libssl.so." STELVANE_STRINGIFY(OPENSSL_VERSION_MAJOR);

void* Library() {
    static void* const handle = [] {
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        // The TLS session reports its own failure; this says why.
        if (!library) std::fprintf(stderr, "stelvane: cannot load OpenSSL: %s\n", dlerror());
        return library;
    }();
    return handle;
}

// Calls the real function behind the declaration Declared; without the library, returns
// what OpenSSL returns on failure for these functions (null, 0), so the session fails cleanly.
template <auto Declared, typename... Args>
auto Forward(const char* name, Args... args) {
    using Function = decltype(Declared);
    using Result = std::invoke_result_t<Function, Args...>;
    static const auto real = [name] {
        void* library = Library();
        void* symbol = library ? dlsym(library, name) : nullptr;
        if (library && !symbol) std::fprintf(stderr, "stelvane: OpenSSL lacks %s\n", name);
        return reinterpret_cast<Function>(symbol);
    }();
    if (!real) {
        if constexpr (std::is_void_v<Result>) {
            return;
        } else {
            return Result{};
        }
    }
    return real(args...);
}

}  // namespace

#define STELVANE_FORWARD(name, ...) Forward<&name>(#name __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

void ERR_clear_error() {
    STELVANE_FORWARD(ERR_clear_error);
}
const SSL_METHOD* TLS_client_method() {
    return STELVANE_FORWARD(TLS_client_method);
}
SSL_CTX* SSL_CTX_new(const SSL_METHOD* method) {
    return STELVANE_FORWARD(SSL_CTX_new, method);
}
void SSL_CTX_free(SSL_CTX* context) {
    STELVANE_FORWARD(SSL_CTX_free, context);
}
long SSL_CTX_ctrl(SSL_CTX* context, int command, long larg, void* parg) {
    return STELVANE_FORWARD(SSL_CTX_ctrl, context, command, larg, parg);
}
uint64_t SSL_CTX_set_options(SSL_CTX* context, uint64_t options) {
    return STELVANE_FORWARD(SSL_CTX_set_options, context, options);
}
void SSL_CTX_set_verify(SSL_CTX* context, int mode, SSL_verify_cb callback) {
    STELVANE_FORWARD(SSL_CTX_set_verify, context, mode, callback);
}
int SSL_CTX_set_default_verify_paths(SSL_CTX* context) {
    return STELVANE_FORWARD(SSL_CTX_set_default_verify_paths, context);
}
int SSL_CTX_load_verify_locations(SSL_CTX* context, const char* file, const char* path) {
    return STELVANE_FORWARD(SSL_CTX_load_verify_locations, context, file, path);
}
SSL* SSL_new(SSL_CTX* context) {
    return STELVANE_FORWARD(SSL_new, context);
}
void SSL_free(SSL* ssl) {
    STELVANE_FORWARD(SSL_free, ssl);
}
long SSL_ctrl(SSL* ssl, int command, long larg, void* parg) {
    return STELVANE_FORWARD(SSL_ctrl, ssl, command, larg, parg);
}
int SSL_set_fd(SSL* ssl, int fd) {
    return STELVANE_FORWARD(SSL_set_fd, ssl, fd);
}
int SSL_set1_host(SSL* ssl, const char* host) {
    return STELVANE_FORWARD(SSL_set1_host, ssl, host);
}
X509_VERIFY_PARAM* SSL_get0_param(SSL* ssl) {
    return STELVANE_FORWARD(SSL_get0_param, ssl);
}
int X509_VERIFY_PARAM_set1_ip_asc(X509_VERIFY_PARAM* param, const char* address) {
    return STELVANE_FORWARD(X509_VERIFY_PARAM_set1_ip_asc, param, address);
}
int SSL_connect(SSL* ssl) {
    return STELVANE_FORWARD(SSL_connect, ssl);
}
int SSL_get_error(const SSL* ssl, int result) {
    return STELVANE_FORWARD(SSL_get_error, ssl, result);
}
long SSL_get_verify_result(const SSL* ssl) {
    return STELVANE_FORWARD(SSL_get_verify_result, ssl);
}
int SSL_pending(const SSL* ssl) {
    return STELVANE_FORWARD(SSL_pending, ssl);
}
int SSL_read_ex(SSL* ssl, void* buffer, size_t size, size_t* read) {
    return STELVANE_FORWARD(SSL_read_ex, ssl, buffer, size, read);
}
int SSL_write_ex(SSL* ssl, const void* buffer, size_t size, size_t* written) {
    return STELVANE_FORWARD(SSL_write_ex, ssl, buffer, size, written);
}
int SSL_shutdown(SSL* ssl) {
    return STELVANE_FORWARD(SSL_shutdown, ssl);
}

}  // extern "C"
