/*
 * Reads the settings file in dir into a throwaway settings object only to judge it. A loaded file
 * passes with a warning for each unusable value, and a missing one passes silently. An unreadable
 * one fails with a message, or, when reset is allowed, is set aside with a warning.
 */
#include "service/SettingsCheck.h"

#include "platform/Text.h"
#include "platform/Translate.h"
#include "settings/StelvaneSettings.h"
#include "settings/UnreadableFile.h"
#include "settings/UnusableValues.h"

namespace service {

using platform::Format;
using platform::Tr;

SettingsCheck CheckSettingsFile(const std::string& dir, bool resetUnreadable,
                                ConsoleReporter& reporter) {
    const std::string path = dir + "/" + settings::kSettingsFileName;
    settings::StelvaneSettings values;
    const settings::SettingsLoad load = settings::ReadSettingsFile(path, values);
    if (load.state == settings::SettingsFileState::kLoaded) {
        for (const settings::UnusableValue& value : load.unusable) {
            reporter.Warn(settings::DescribeUnusableValue(settings::kSettingsFileName, value));
        }
        return {};
    }
    if (load.state == settings::SettingsFileState::kMissing) return {};

    const std::string reason = settings::DescribeLoadError(load.error);
    if (!resetUnreadable) {
        return {false, Format(Tr("无法读取设置文件%s（%s），文件保持原样；请修改它，或用 "
                                 "--reset-settings 启动，将其改名后从默认设置开始"),
                              path.c_str(), reason.c_str())};
    }
    const std::string aside = settings::SetAsideUnreadableFile(path);
    // An empty path means the rename failed, and the check then fails as it does without the
    // option.
    if (aside.empty()) {
        return {false, Format(Tr("无法读取设置文件%s（%s），也无法将其改名"), path.c_str(),
                              reason.c_str())};
    }
    reporter.Warn(Format(Tr("读取设置文件%s失败（%s），已将其改名为%s，现使用默认设置，请检查！"),
                         path.c_str(), reason.c_str(), aside.c_str()));
    return {};
}

}  // namespace service
