#include "platform/ModuleFiles.h"

namespace platform {

std::vector<std::filesystem::path> ModuleCandidates(const std::string& name,
                                                    const std::string& binaryDir,
                                                    const std::filesystem::path& buildDir,
                                                    const std::filesystem::path& installDir) {
    std::vector<std::filesystem::path> places;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.push_back(exe.parent_path() / name);
        // The executable's path has its links resolved; the build tree's may not.
        const std::string tree = std::filesystem::weakly_canonical(binaryDir, error).string() + "/";
        if (!error && exe.string().starts_with(tree)) places.push_back(buildDir / name);
    }
    places.push_back(installDir / name);
    return places;
}

std::filesystem::path FirstExistingPlace(const std::vector<std::filesystem::path>& places) {
    for (const auto& place : places) {
        std::error_code error;
        if (std::filesystem::exists(place, error)) return place;
    }
    return places.back();
}

}  // namespace platform
