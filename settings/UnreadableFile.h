#pragma once
// What happens to a settings file that cannot be read: it is never written over. It is set
// aside under a name of its own for the user to look at, and the reason is told with its
// place in the file. Any thread.
#include <string>

#include "settings/XmlDocument.h"

namespace settings {

// Moves the file (or whatever stands at path) to path + ".bad", or ".bad.1", ".bad.2", ...
// when that name is taken, so nothing set aside earlier is lost. The new name, or empty when
// it could not be moved.
std::string SetAsideUnreadableFile(const std::string& path);

// The reason of a failed load for the user, with its line and column when known.
std::string DescribeLoadError(const XmlLoadError& error);

}  // namespace settings
