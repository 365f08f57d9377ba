// The StelvaneExtra.cfg loader on any file: it never crashes, reads at most four outputs, and
// what it read survives a save and a load unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/ExtraSettings.h"

namespace {

const std::string& WorkDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/stelvane-fuzz-extra-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        ::setenv("XDG_CONFIG_HOME", made, 1);  // the key file stays in the fuzzer's folder
        return std::string(made);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = WorkDir() + "/input.cfg";
    const std::string saved = WorkDir() + "/saved.cfg";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    settings::ExtraSettings read;
    if (settings::LoadExtraSettingsFile(input, read) != settings::ExtraLoadResult::kLoaded) {
        return 0;
    }
    if (read.outputs.size() > settings::ExtraSettings::kMaxOutputs) std::abort();

    if (!settings::SaveExtraSettingsFile(saved, read)) std::abort();
    settings::ExtraSettings once;
    if (settings::LoadExtraSettingsFile(saved, once) != settings::ExtraLoadResult::kLoaded) {
        std::abort();
    }
    if (!settings::SaveExtraSettingsFile(saved, once)) std::abort();
    settings::ExtraSettings twice;
    if (settings::LoadExtraSettingsFile(saved, twice) != settings::ExtraLoadResult::kLoaded) {
        std::abort();
    }
    if (!(once == twice)) std::abort();
    return 0;
}
