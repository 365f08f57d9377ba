#pragma once
// The message box: one function with a replaceable handler. The window installs a modal
// box, the service prints to standard error, tests install an interceptor that returns at once.
#include <functional>
#include <string>

namespace platform {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr int IDOK = 1;

using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

// Installs a handler and returns the previous one. An empty handler restores the default
// (standard error, like the service).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows text with the caption "Warning"; returns what the handler returns (IDOK).
int AfxMessageBox(const std::string& text, unsigned type = MB_OK | MB_ICONWARNING);

}  // namespace platform
