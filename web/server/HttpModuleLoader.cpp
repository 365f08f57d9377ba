/*
 * Finds and loads the HTTP server module once per process. Candidates lists the places to look,
 * Load opens the first that exists, and Open binds each exported function and checks the module's
 * ABI number. Module keeps the outcome in a function-local static. LoadHttpModule returns the
 * bound function table or null, and HttpModuleError gives the reason for a null.
 */
#include "web/server/HttpModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "platform/ModuleFiles.h"

namespace web {

namespace {

using platform::BindModuleFunction;
using platform::FirstExistingPlace;
using platform::ModuleCandidates;

constexpr const char* kModuleName = "libstelvane-http.so";

// Where the module may be, in the order it is looked for.
std::vector<std::filesystem::path> Candidates() {
    return ModuleCandidates(kModuleName, STELVANE_BINARY_DIR, STELVANE_HTTP_BUILD_DIR,
                            STELVANE_HTTP_INSTALL_DIR);
}

struct Loaded {
    HttpModule module{};
    bool ok = false;
    std::string error;
};

// Opens file and binds every function; the handle stays open for the process's life.
Loaded Open(const std::filesystem::path& file) {
    Loaded loaded;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // first call; RTLD_LOCAL keeps the module's symbols out of global lookup.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        loaded.error = ::dlerror();
        return loaded;
    }
    int (*abi)() = nullptr;
    HttpModule& m = loaded.module;
    // The && chain stops at the first missing symbol, leaving dlerror() describing that one.
    const bool bound = BindModuleFunction(handle, "stelvane_http_abi", abi) &&
                       BindModuleFunction(handle, "stelvane_http_check_tls", m.checkTls) &&
                       BindModuleFunction(handle, "stelvane_http_start", m.start) &&
                       BindModuleFunction(handle, "stelvane_http_stop", m.stop) &&
                       BindModuleFunction(handle, "stelvane_http_port", m.port) &&
                       BindModuleFunction(handle, "stelvane_http_method", m.method) &&
                       BindModuleFunction(handle, "stelvane_http_path", m.path) &&
                       BindModuleFunction(handle, "stelvane_http_too_large", m.tooLarge) &&
                       BindModuleFunction(handle, "stelvane_http_body", m.body) &&
                       BindModuleFunction(handle, "stelvane_http_values", m.values) &&
                       BindModuleFunction(handle, "stelvane_http_peer", m.peer) &&
                       BindModuleFunction(handle, "stelvane_http_respond", m.respond);
    if (!bound) {
        loaded.error = ::dlerror();
    } else if (abi() != STELVANE_HTTP_ABI) {
        loaded.error = file.string() + ": another version of the module";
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
    // Built on first use and never retried, so a failed load gives the same null and error for the
    // rest of the process.
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const HttpModule* LoadHttpModule() {
    const Loaded& loaded = Module();
    return loaded.ok ? &loaded.module : nullptr;
}

const std::string& HttpModuleError() {
    return Module().error;
}

}  // namespace web
