#pragma once
// The window's hold on its station folder. One folder runs one process: a second one would
// log in with the same mount point and write the same settings and receive log. Called once
// at start, before any file of the folder is read.
#include <string>

#include "platform/FolderLock.h"

namespace app {

// Takes the folder's lock, to be kept for the life of the process. When it is not held, a
// message box has said why (the folder in use, and by which process, or the lock's failure)
// and the program ends.
platform::FolderLock HoldStationFolder(const std::string& dir);

}  // namespace app
