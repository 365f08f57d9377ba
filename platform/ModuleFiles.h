#pragma once
// Where the program's own modules (shared objects opened with dlopen only when a feature needs
// them) are looked for, and how their functions are bound. Any thread.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The places module `name` may be, in the order they are looked for: beside the executable;
// in buildDir, only for a program of the build tree binaryDir (an installed one must not pick
// up whatever a build directory of the same path may hold); in installDir.
std::vector<std::filesystem::path> ModuleCandidates(const std::string& name,
                                                    const std::string& binaryDir,
                                                    const std::filesystem::path& buildDir,
                                                    const std::filesystem::path& installDir);

// The first of places that exists; the last one when none does, so that dlopen's error names
// a place.
std::filesystem::path FirstExistingPlace(const std::vector<std::filesystem::path>& places);

// Binds the module's function `name`; false when the module has none.
template <typename Function>
bool BindModuleFunction(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

}  // namespace platform
