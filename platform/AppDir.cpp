/*
 * Finds the folder where the program keeps its files. An override set by SetProgramDirectory wins.
 * Otherwise it uses the executable's own folder when that folder is writable. Failing that, it
 * uses a "stelvane" folder under the XDG data location, creating it with mode 0700.
 */
#include "platform/AppDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_override;

std::string ExecutableDirectory() {
    char path[4096];
    // readlink does not add a terminator, so n alone bounds the text.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string full(path, static_cast<std::size_t>(n));
    const auto slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string HomeRelative(const char* xdgVariable, const char* fallback) {
    // The XDG variable counts only when it is an absolute path. Otherwise HOME plus fallback is
    // used, or /tmp when HOME is unset or empty.
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + fallback;
}

}  // namespace

bool MakeDirectories(const std::string& dir, unsigned mode) {
    if (dir.empty()) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = dir.rfind('/');
    // Parents are made first, recursively with 0755, and their result is ignored: only the final
    // mkdir decides. For example, "/a/b" with "/a" missing makes "/a", then "/a/b". EEXIST covers
    // a folder made meanwhile.
    if (slash != std::string::npos && slash > 0) MakeDirectories(dir.substr(0, slash), 0755);
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

void SetProgramDirectory(const std::string& dir) {
    std::lock_guard lock(g_mutex);
    g_override = dir;
    while (g_override.size() > 1 && g_override.back() == '/') g_override.pop_back();
}

std::string ProgramDirectory() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    const std::string exeDir = ExecutableDirectory();
    if (!exeDir.empty() && ::access(exeDir.c_str(), W_OK) == 0) return exeDir;
    const std::string data = HomeRelative("XDG_DATA_HOME", "/.local/share") + "/stelvane";
    return MakeDirectories(data, 0700) ? data : std::string();
}

std::string UserConfigDirectory() { return HomeRelative("XDG_CONFIG_HOME", "/.config") + "/stelvane"; }

}  // namespace platform
