// Retention: files older than KeepDays go, then the oldest while the recordings hold more
// than KeepMB; a file being written and files that are no recordings are never touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/Retention.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using recording::Clock;

// Noon of the test day; each file's age is measured back from it.
const Clock::time_point kNow = sys_days{year{2026} / December / day{16}} + hours{12};
// 2^20 bytes. The size limits are given in whole MB.
constexpr std::uint64_t kMB = 1 << 20;

// Limits are {days, MB}, and 0 turns a limit off. Worked size case {0, 1000}: the four files total
// 1600 MB. Dropping a leaves 1200, still too much, and dropping b leaves 800, giving {a, b}. With
// {30, 500}, a goes by age, then b and c go until 400 remain. With {0, 1}, no single 400 MB file
// fits, so all four go.
TEST(Retention, PicksTheOldestBeyondEitherLimit) {
    // Given newest first, to show the order does not matter.
    const std::vector<recording::StoredFile> files = {
        {"d", 400 * kMB, kNow - hours{1}},
        {"c", 400 * kMB, kNow - days{2}},
        {"b", 400 * kMB, kNow - days{29}},
        {"a", 400 * kMB, kNow - days{31}},
    };
    struct Case {
        const char* what;
        recording::RetentionLimits limits;
        std::vector<fs::path> expected;
    } cases[] = {
        {"defaults: a is too old", {30, 2048}, {"a"}},
        {"size: down to 1000 MB", {0, 1000}, {"a", "b"}},
        {"age: a week", {7, 0}, {"a", "b"}},
        {"both, the stricter wins", {30, 500}, {"a", "b", "c"}},
        {"no limits", {0, 0}, {}},
        {"a limit no single file fits keeps none", {0, 1}, {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recording::FilesToDelete(files, kNow, c.limits), c.expected) << c.what;
    }
}

// Limits are 30 days and 2 MB. old and oldRinex exceed 30 days. The remaining recordings, big and
// current, hold 2.5 MB, so the oldest, big, goes, leaving 0.5 MB and 3 deletions. The .part file
// and notes.txt are older but are kept and counted in neither limit. Folder 300 survives because
// part still lives in it.
TEST(Retention, DeletesOnDiskAndLeavesNoEmptyFolders) {
    testsupport::TempDir dir;
    const auto make = [&](const std::string& name, std::size_t size, Clock::duration age) {
        const fs::path path = dir.Path() / name;
        fs::create_directories(path.parent_path());
        testsupport::WriteFile(path, std::string(size, 'x'));
        // Sets each file's modification time to kNow minus its age, fixing its age on disk
        // relative to kNow.
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(kNow - age));
        return path;
    };
    const auto old = make("2026/300/BASE_20261027.rtcm3", 10, days{50});
    const auto oldRinex = make("2026/300/BASE00DEU_R_20263000000_01D_01S_MO.rnx.gz", 10, days{50});
    const auto part = make("2026/300/BASE_20261028.rtcm3.part", 10, days{49});
    const auto other = make("2026/301/notes.txt", 10, days{48});
    const auto big = make("2026/349/BASE_20261215.rtcm3", 2 * kMB, days{1});
    const auto current = make("2026/350/BASE_20261216.rtcm3", kMB / 2, hours{1});

    EXPECT_EQ(recording::ApplyRetention(dir.Path(), kNow, {30, 2}), 3u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldRinex));
    EXPECT_FALSE(fs::exists(big));
    EXPECT_FALSE(fs::exists(big.parent_path())) << "its day folder was left empty";
    EXPECT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(current));
}

}  // namespace
