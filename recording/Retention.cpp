/*
 * Lists the finished recordings below a folder, picks which of them to delete by age and total
 * size, and deletes them. The day and year folders they leave empty go too. ApplyRetention chains
 * ListRecordings, FilesToDelete and the removal. FilesToDelete touches no disk, so its choice can
 * be checked alone.
 */
#include "recording/Retention.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace recording {

namespace fs = std::filesystem;

namespace {

bool IsRecording(const fs::path& path) {
    const std::string name = path.filename().string();
    for (const char* ext : {".rtcm3", ".rnx", ".rnx.gz", ".crx", ".crx.gz"}) {
        const std::string e = ext;
        // The name must be longer than the extension, so a file named just ".rtcm3" is not
        // counted. "x.rtcm3.part" ends in ".part" and is skipped.
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<fs::path> FilesToDelete(std::vector<StoredFile> files, Clock::time_point now,
                                    const RetentionLimits& limits) {
    std::sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) {
        // Oldest first. Equal times fall back to the path, so which file goes first does not
        // depend on the listing order.
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    std::uint64_t total = 0;
    for (const auto& f : files) total += f.bytes;
    const std::uint64_t maxBytes = limits.keepMB * 1024 * 1024;
    const auto oldest = now - std::chrono::days(limits.keepDays);

    std::vector<fs::path> doomed;
    for (const auto& f : files) {
        const bool tooOld = limits.keepDays > 0 && f.modified < oldest;
        const bool tooMuch = limits.keepMB > 0 && total > maxBytes;
        // Files come oldest first and the total only falls, so once one file is neither too old
        // nor over the size limit, no later file is either. Example with keepMB 1 and three 600
        // KiB files: 1800 KiB drops to 1200, then to 600, and the third file stays.
        if (!tooOld && !tooMuch) break;
        doomed.push_back(f.path);
        total -= f.bytes;
    }
    return doomed;
}

std::vector<StoredFile> ListRecordings(const fs::path& dir) {
    std::vector<StoredFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || !IsRecording(it->path())) continue;
        const auto size = it->file_size(fileError);
        const auto written = it->last_write_time(fileError);
        // A file whose size or time cannot be read is left out, and so is never deleted. An error
        // of the iterator itself ends the listing.
        if (fileError) continue;
        files.push_back({it->path(), size,
                         std::chrono::time_point_cast<Clock::duration>(
                             std::chrono::file_clock::to_sys(written))});
    }
    return files;
}

std::size_t ApplyRetention(const fs::path& dir, Clock::time_point now,
                           const RetentionLimits& limits) {
    const auto doomed = FilesToDelete(ListRecordings(dir), now, limits);
    std::size_t removed = 0;
    for (const auto& path : doomed) {
        std::error_code error;
        if (!fs::remove(path, error)) continue;
        ++removed;
        // The DDD and YYYY folders above it, when it was their last file.
        fs::path folder = path.parent_path();
        for (int level = 0; level < 2 && folder != dir; ++level) {
            // At most two levels, DDD then YYYY, and never `dir` itself. A folder that still holds
            // something, or cannot be read or removed, stops the climb.
            if (!fs::is_empty(folder, error) || error || !fs::remove(folder, error)) break;
            folder = folder.parent_path();
        }
    }
    return removed;
}

}  // namespace recording
