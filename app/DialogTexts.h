#pragma once
// The dialogs' templates and the fixed texts and list items they show.
#include <string>
#include <vector>

#include "common/TextMark.h"
#include "controls/DialogTemplate.h"

namespace app {

inline constexpr const char* kAboutMenuText = TrNoop("关于 Stelvane(&A)...");  // IDS_ABOUTBOX
inline constexpr const char* kSocketsInitFailedText = TrNoop("Windows 套接字初始化失败。");
// Stored and compared in Chinese; only the shown list entry and field are translated.
inline constexpr const char* kMountPointPrompt = TrNoop("选择接入点或更新列表");
inline constexpr const char* kDefaultInputHost = "www.igs-ip.net";
inline constexpr const char* kDefaultInputPassword = "password";

// The host list of the input and output groups: loopback, a LAN address, public casters.
const std::vector<std::string>& CasterHosts();
// The port list of the input and output groups.
const std::vector<std::string>& CasterPorts();

// Template 102 of the main dialog and template 100 of the About box, their texts in the
// current language.
platform::DialogTemplate MainDialogTemplate();
platform::DialogTemplate AboutDialogTemplate();

}  // namespace app
