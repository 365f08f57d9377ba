#pragma once
// Replacing a file whole: readers see either the old content or the new, never a truncated
// mix, even when the disk fills or the program dies mid-write. Any thread; no shared state.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace settings {

// Writes bytes to a temporary file beside path, flushes it to the disk, gives it mode and
// renames it over path. False on any failure; path then holds what it held before and the
// temporary file is gone.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode);

// True when path is already what ReplaceFileContents would leave: a regular file of ours
// (not a link) with exactly this mode and these bytes. Replacing it would then only cost
// a flush to the disk, which a fleet of stations starting together pays for in turns.
bool FileHolds(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace settings
