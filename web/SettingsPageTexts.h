#pragma once
// The texts the Settings page's script (web/pages/settings.js) shows, in Chinese: the script
// looks each up by its Chinese text, and the catalog finds them here. Pure.
#include <span>

namespace web {

std::span<const char* const> SettingsPageTexts();

}  // namespace web
