#pragma once
// Opens the TLS module (libstelvane-tls.so, see platform/tls) on the first TLS session of the
// process and keeps it loaded until the process ends. It is looked for in fixed places only:
// beside the executable, then (for a program of the build tree) in the build tree, then in
// the installed location; never where the environment or the settings would point.
#include <string>

#include "platform/tls/TlsModuleApi.h"

namespace platform {

// The module's functions.
struct TlsModule {
    decltype(&stelvane_tls_new) create;
    decltype(&stelvane_tls_free) destroy;
    decltype(&stelvane_tls_connect) connect;
    decltype(&stelvane_tls_verify_failure) verifyFailure;
    decltype(&stelvane_tls_read) read;
    decltype(&stelvane_tls_write) write;
    decltype(&stelvane_tls_pending) pending;
    decltype(&stelvane_tls_shutdown) shutdown;
    decltype(&stelvane_tls_server_new) serverNew;
    decltype(&stelvane_tls_server_free) serverFree;
    decltype(&stelvane_tls_accept_new) acceptNew;
    decltype(&stelvane_tls_accept) accept;
};

// The module, opened on the first call (from any thread, once); null when it cannot be
// opened, and then TlsModuleError() says why.
const TlsModule* LoadTlsModule();
// The loader's reason (dlerror()'s text) when the module could not be opened; empty otherwise.
const std::string& TlsModuleError();

namespace testing {
// Makes the loader try only file. Takes effect only before the process's first
// LoadTlsModule(), so a test that uses it runs in a process of its own.
void UseTlsModuleFile(std::string file);
}  // namespace testing

}  // namespace platform
