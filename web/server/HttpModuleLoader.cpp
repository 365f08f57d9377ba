#include "web/server/HttpModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace web {

namespace {

constexpr const char* kModuleName = "libstelvane-http.so";

// Where the module may be, in the order it is looked for.
std::vector<std::filesystem::path> Candidates() {
    std::vector<std::filesystem::path> places;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.push_back(exe.parent_path() / kModuleName);
        // Only a program of the build tree looks there: an installed one must not pick up
        // whatever a build directory of the same path may hold. The executable's path has
        // its links resolved; the build tree's may not.
        const std::string binaryDir =
            std::filesystem::weakly_canonical(STELVANE_BINARY_DIR, error).string() + "/";
        if (!error && exe.string().starts_with(binaryDir))
            places.push_back(std::filesystem::path(STELVANE_HTTP_BUILD_DIR) / kModuleName);
    }
    places.push_back(std::filesystem::path(STELVANE_HTTP_INSTALL_DIR) / kModuleName);
    return places;
}

template <typename Function>
bool Bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

struct Loaded {
    HttpModule module{};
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
    HttpModule& m = loaded.module;
    const bool bound = Bind(handle, "stelvane_http_abi", abi) &&
                       Bind(handle, "stelvane_http_check_tls", m.checkTls) &&
                       Bind(handle, "stelvane_http_start", m.start) &&
                       Bind(handle, "stelvane_http_stop", m.stop) &&
                       Bind(handle, "stelvane_http_port", m.port) &&
                       Bind(handle, "stelvane_http_method", m.method) &&
                       Bind(handle, "stelvane_http_path", m.path) &&
                       Bind(handle, "stelvane_http_too_large", m.tooLarge) &&
                       Bind(handle, "stelvane_http_body", m.body) &&
                       Bind(handle, "stelvane_http_values", m.values) &&
                       Bind(handle, "stelvane_http_peer", m.peer) &&
                       Bind(handle, "stelvane_http_respond", m.respond);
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
    const std::vector<std::filesystem::path> places = Candidates();
    for (const auto& place : places) {
        std::error_code error;
        if (std::filesystem::exists(place, error)) return Open(place);
    }
    return Open(places.back());
}

const Loaded& Module() {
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
