// The settings loader on any file: it never crashes, and what it read survives a save and a
// load unchanged (after one save, since a save drops what XML cannot hold).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/StelvaneSettings.h"

namespace {

const std::string& WorkDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/stelvane-fuzz-settings-XXXXXX";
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
    settings::StelvaneSettings read;
    if (!settings::LoadSettingsFile(input, read)) return 0;

    if (!settings::SaveSettingsFile(saved, read)) std::abort();
    settings::StelvaneSettings once;
    if (!settings::LoadSettingsFile(saved, once)) std::abort();
    if (!settings::SaveSettingsFile(saved, once)) std::abort();
    settings::StelvaneSettings twice;
    if (!settings::LoadSettingsFile(saved, twice)) std::abort();
    if (!(once == twice)) std::abort();
    return 0;
}
