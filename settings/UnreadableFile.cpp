#include "settings/UnreadableFile.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/Text.h"
#include "platform/Translate.h"

namespace settings {

namespace {

// Far more names than anyone sets aside by hand; past them something else is wrong.
constexpr int kMaxAsideNumber = 1000;

}  // namespace

std::string SetAsideUnreadableFile(const std::string& path) {
    for (int n = 0; n <= kMaxAsideNumber; ++n) {
        const std::string aside = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
        // Never over an earlier one, even one that appears meanwhile.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

std::string DescribeLoadError(const XmlLoadError& error) {
    if (error.line <= 0) return error.reason;
    return platform::Format(platform::Tr("第%d行第%d列：%s"), error.line, error.column,
                            error.reason.c_str());
}

}  // namespace settings
