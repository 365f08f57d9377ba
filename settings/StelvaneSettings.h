#pragma once
// The values kept in Stelvane.cfg, one field per dialog member of the same name (without
// the m_ prefix). The dialog copies its members in before a save and out after a load; a
// load changes only the fields whose elements it finds, so callers fill the struct from the
// members first. The defaults here are never relied on by the file code.
#include <string>
#include <vector>

#include "settings/UnusableValue.h"
#include "settings/XmlDocument.h"

namespace settings {

struct StelvaneSettings {
    int nCommType = 0;
    std::string strComPort;
    std::string strComBaud;
    std::string strNetworkIP;
    std::string strNetworkPort;
    std::string strNetworkUser;
    std::string strNetworkPassword;  // plain text in memory; protected in the file
    std::string strNetworkMountPoint;
    std::string strOutputServerIP;
    std::string strOutputServerPort;
    std::string strOutputServerUser;
    std::string strOutputServerPassword;  // plain text in memory; protected in the file
    std::string strOutputServerMountpoint;
    int bDisplay = 1;
    int bHex = 1;
    int bAutoSave = 1;

    friend bool operator==(const StelvaneSettings&, const StelvaneSettings&) = default;
};

enum class SettingsFileState {
    kLoaded,      // read (elements the file lacks left their fields as they were)
    kMissing,     // no file: values untouched
    kUnreadable,  // a file that cannot be read or is not this document: values untouched
};

struct SettingsLoad {
    SettingsFileState state = SettingsFileState::kMissing;
    XmlLoadError error;                   // kUnreadable: why, and where
    std::vector<UnusableValue> unusable;  // kLoaded: values that cannot be used as they are
};

// Reads the file at path into values, telling why it could not and which of its values
// cannot be used. Never shows anything.
SettingsLoad ReadSettingsFile(const std::string& path, StelvaneSettings& values);

// Reads the file at path into values. True when the document held HEAD and Tolvisk (even if
// nothing else was found); false, with values untouched, for a missing, unreadable or
// malformed file. Never shows anything.
bool LoadSettingsFile(const std::string& path, StelvaneSettings& values);

// Writes the whole file anew (through a temporary file and a rename, owner-only
// permissions). False when it could not be written, or when a password could not be
// protected (no usable per-user key): the old file then stays as it was, and no password is
// ever written in the clear instead. Any thread.
bool SaveSettingsFile(const std::string& path, const StelvaneSettings& values);

// The file name inside the program directory.
inline constexpr const char* kSettingsFileName = "Stelvane.cfg";

}  // namespace settings
