#pragma once
// The dialogs' templates and the fixed texts and list items they show.
#include <string>
#include <vector>

#include "platform/DialogTemplate.h"

namespace app {

inline constexpr const char* kAboutMenuText = "关于 Stelvane(&A)...";  // IDS_ABOUTBOX
inline constexpr const char* kSocketsInitFailedText = "Windows 套接字初始化失败。";
inline constexpr const char* kMountPointPrompt = "选择接入点或更新列表";
inline constexpr const char* kDefaultInputHost = "www.igs-ip.net";
inline constexpr const char* kDefaultInputPassword = "password";

// The host list of the input and output groups: loopback, a LAN address, public casters.
const std::vector<std::string>& CasterHosts();
// The port list of the input and output groups.
const std::vector<std::string>& CasterPorts();

// Template 102 of the main dialog and template 100 of the About box.
const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& AboutDialogTemplate();

}  // namespace app
