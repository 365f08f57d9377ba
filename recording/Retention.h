#pragma once
// Which recordings go: those older than KeepDays days, then the oldest while all of them
// together hold more than KeepMB megabytes. A file being written (.part) is never listed,
// so it is never deleted.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "recording/RecordingPeriod.h"

namespace recording {

struct RetentionLimits {
    int keepDays = 30;            // 0: no limit by age
    std::uint64_t keepMB = 2048;  // 0: no limit by size
};

struct StoredFile {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    Clock::time_point modified;
};

// The files to delete, oldest first. Pure: `files` in any order.
std::vector<std::filesystem::path> FilesToDelete(std::vector<StoredFile> files,
                                                 Clock::time_point now,
                                                 const RetentionLimits& limits);

// The finished recordings below `dir` (raw and RINEX files, plain or gzipped).
std::vector<StoredFile> ListRecordings(const std::filesystem::path& dir);

// Deletes what FilesToDelete picks, and the day and year folders it leaves empty.
// Returns how many files went.
std::size_t ApplyRetention(const std::filesystem::path& dir, Clock::time_point now,
                           const RetentionLimits& limits);

}  // namespace recording
