#include "platform/TlsModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/ModuleFiles.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace platform {

namespace {

constexpr const char* kModuleName = "libstelvane-tls.so";

std::string& TestFile() {
    static std::string file;
    return file;
}

// Where the module may be, in the order it is looked for.
std::vector<std::filesystem::path> Candidates() {
    if (!TestFile().empty()) return {TestFile()};
    return ModuleCandidates(kModuleName, STELVANE_BINARY_DIR, STELVANE_TLS_BUILD_DIR,
                            STELVANE_TLS_INSTALL_DIR);
}

struct Loaded {
    TlsModule module{};
    bool ok = false;
    std::string error;
};

// Opens file and binds every function; the handle stays open for the process's life.
Loaded Open(const std::filesystem::path& file) {
    Loaded loaded;
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        loaded.error = ::dlerror();
        return loaded;
    }
    int (*abi)() = nullptr;
    TlsModule& m = loaded.module;
    const bool bound = BindModuleFunction(handle, "stelvane_tls_abi", abi) &&
                       BindModuleFunction(handle, "stelvane_tls_new", m.create) &&
                       BindModuleFunction(handle, "stelvane_tls_free", m.destroy) &&
                       BindModuleFunction(handle, "stelvane_tls_connect", m.connect) &&
                       BindModuleFunction(handle, "stelvane_tls_verify_failure", m.verifyFailure) &&
                       BindModuleFunction(handle, "stelvane_tls_read", m.read) &&
                       BindModuleFunction(handle, "stelvane_tls_write", m.write) &&
                       BindModuleFunction(handle, "stelvane_tls_pending", m.pending) &&
                       BindModuleFunction(handle, "stelvane_tls_shutdown", m.shutdown) &&
                       BindModuleFunction(handle, "stelvane_tls_server_new", m.serverNew) &&
                       BindModuleFunction(handle, "stelvane_tls_server_free", m.serverFree) &&
                       BindModuleFunction(handle, "stelvane_tls_accept_new", m.acceptNew) &&
                       BindModuleFunction(handle, "stelvane_tls_accept", m.accept);
    if (!bound) {
        loaded.error = ::dlerror();
    } else if (abi() != STELVANE_TLS_ABI) {
        loaded.error = Format(Tr("%s: 版本不符"), file.c_str());
    } else {
        loaded.ok = true;
        return loaded;
    }
    ::dlclose(handle);
    return loaded;
}

// The first place that holds the module; when none does, the last one, for dlerror()'s text.
Loaded Load() {
    return Open(FirstExistingPlace(Candidates()));
}

const Loaded& Module() {
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const TlsModule* LoadTlsModule() {
    const Loaded& loaded = Module();
    return loaded.ok ? &loaded.module : nullptr;
}

const std::string& TlsModuleError() {
    return Module().error;
}

namespace testing {
void UseTlsModuleFile(std::string file) {
    TestFile() = std::move(file);
}
}  // namespace testing

}  // namespace platform
