#include "platform/TlsModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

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
    std::vector<std::filesystem::path> places;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.push_back(exe.parent_path() / kModuleName);
        // Only a program of the build tree looks there: an installed one must not pick up
        // whatever a build directory of the same path may hold.
        // The executable's path has its links resolved; the build tree's may not.
        const std::string binaryDir =
            std::filesystem::weakly_canonical(STELVANE_BINARY_DIR, error).string() + "/";
        if (!error && exe.string().starts_with(binaryDir))
            places.push_back(std::filesystem::path(STELVANE_TLS_BUILD_DIR) / kModuleName);
    }
    places.push_back(std::filesystem::path(STELVANE_TLS_INSTALL_DIR) / kModuleName);
    return places;
}

template <typename Function>
bool Bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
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
    const bool bound =
        Bind(handle, "stelvane_tls_abi", abi) && Bind(handle, "stelvane_tls_new", m.create) &&
        Bind(handle, "stelvane_tls_free", m.destroy) &&
        Bind(handle, "stelvane_tls_connect", m.connect) &&
        Bind(handle, "stelvane_tls_verify_failure", m.verifyFailure) &&
        Bind(handle, "stelvane_tls_read", m.read) && Bind(handle, "stelvane_tls_write", m.write) &&
        Bind(handle, "stelvane_tls_pending", m.pending) &&
        Bind(handle, "stelvane_tls_shutdown", m.shutdown);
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
