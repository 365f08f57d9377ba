#pragma once
// The program directory: where every file the program keeps lies (settings, receive logs,
// source-table cache, send text). The executable's folder when writable, otherwise
// $XDG_DATA_HOME/stelvane (default ~/.local/share/stelvane), created on first use.
// --dir DIR (SetProgramDirectory) replaces it.
#include <string>

namespace platform {

// Replaces the program directory (from --dir, or a test's temporary folder).
void SetProgramDirectory(const std::string& dir);

// The directory, without a trailing slash. Empty only when no folder could be found.
std::string ProgramDirectory();

// The per-user configuration folder: $XDG_CONFIG_HOME/stelvane (default ~/.config/stelvane).
std::string UserConfigDirectory();

// Creates dir and its parents with the given mode; true when it exists afterwards.
bool MakeDirectories(const std::string& dir, unsigned mode = 0755);

}  // namespace platform
