#include "platform/Translate.h"

#include <libintl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

// glibc keeps translations it has looked up; this counter tells it to look again after the
// catalog's language has changed.
extern "C" int _nl_msg_cat_cntr;

namespace platform {

namespace {

constexpr const char* kDomain = "stelvane";
constexpr const char* kCatalogPath = "/en/LC_MESSAGES/stelvane.mo";
// A message id every catalog translates, to see whether the C library uses the catalog.
constexpr const char* kProbeText = "开始";

std::atomic<Language> g_language{Language::kChinese};

std::string ExecutableDirectory() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string full(path, static_cast<std::size_t>(n));
    return full.substr(0, full.rfind('/'));
}

// Next to the executable in a build tree (the executables, and the tests, lie one or two
// folders below the build's locale/), then an installed tree's share/locale.
std::vector<std::string> CatalogCandidates() {
    const std::string exe = ExecutableDirectory();
    std::vector<std::string> dirs;
    if (!exe.empty()) {
        dirs = {exe + "/locale", exe + "/../locale", exe + "/../../locale",
                exe + "/../share/locale"};
    }
#ifdef STELVANE_LOCALEDIR
    dirs.emplace_back(STELVANE_LOCALEDIR);
#endif
    return dirs;
}

std::string FindCatalogDirectory() {
    for (const std::string& dir : CatalogCandidates()) {
        if (::access((dir + kCatalogPath).c_str(), R_OK) == 0) return dir;
    }
    return {};
}

// glibc translates nothing while LC_MESSAGES is the C locale and ignores LANGUAGE then, but
// C.UTF-8 (present on every Debian system) counts as a locale of its own: with it and
// LANGUAGE=en the English catalog is used even where no English locale is generated.
std::optional<std::string> BindEnglishCatalog() {
    const std::string dir = FindCatalogDirectory();
    if (dir.empty()) {
        return "the English texts were not found (locale" + std::string(kCatalogPath) +
               " next to the program); the texts stay Chinese";
    }
    ::setenv("LANGUAGE", "en", 1);
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) {
        const char* current = std::setlocale(LC_MESSAGES, nullptr);
        if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
            return std::string(
                "the C library offers no locale to read the English texts in "
                "(C.UTF-8 is missing); the texts stay Chinese");
        }
    }
    ::bindtextdomain(kDomain, dir.c_str());
    ::bind_textdomain_codeset(kDomain, "UTF-8");
    ++_nl_msg_cat_cntr;
    if (std::strcmp(::dgettext(kDomain, kProbeText), kProbeText) == 0) {
        return "the C library does not use the English texts in " + dir +
               "; the texts stay Chinese";
    }
    return std::nullopt;
}

}  // namespace

const char* Tr(const char* chinese) {
    if (!chinese || !*chinese || g_language.load(std::memory_order_relaxed) == Language::kChinese) {
        return chinese;
    }
    return ::dgettext(kDomain, chinese);
}

Language CurrentLanguage() {
    return g_language.load();
}

std::optional<std::string> UseLanguage(Language language) {
    if (language == Language::kEnglish) {
        if (auto problem = BindEnglishCatalog()) {
            g_language = Language::kChinese;
            return problem;
        }
    }
    g_language = language;
    return std::nullopt;
}

}  // namespace platform
