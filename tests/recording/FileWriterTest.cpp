// The writer thread: .part files renamed when closed, names never reused, a full queue that
// drops recording data only, a full disk that stops the writer, and .part files of a killed
// process closed at the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "recording/FileWriter.h"
#include "recording/RawRecorder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using recording::ClosedFile;
using recording::FileWriter;

// What the writer reported, read after Drain.
struct Reports {
    // The callbacks may run on the writer's thread, so each append takes the mutex; the test reads
    // the vectors only after Drain.
    std::mutex mutex;
    std::vector<ClosedFile> closed;
    std::vector<int> failures;
    // Both handlers capture this, so a Reports must outlive any writer given them; the second
    // handler receives the errno of a failure.
    FileWriter::Callbacks Callbacks() {
        return {[this](const ClosedFile& f) {
                    std::lock_guard lock(mutex);
                    closed.push_back(f);
                },
                [this](const fs::path&, int error) {
                    std::lock_guard lock(mutex);
                    failures.push_back(error);
                }};
    }
};

// The span points into s, so s has to outlive its use.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(FileWriter, PartFileRenamedWhenClosedAndNamesNeverReused) {
    testsupport::TempDir dir;
    // 2026/350 is the year and day of year of 16 December 2026, so Open has to make the nested
    // folders.
    const fs::path target = dir.Path() / "2026/350/BASE_20261216_0800.rtcm3";
    Reports reports;
    FileWriter writer(reports.Callbacks());
    writer.Open(target);
    writer.Write(Bytes("first "));
    writer.Write(Bytes("file"));
    writer.Drain();
    // Until Close, the data sits only under the .part name.
    EXPECT_TRUE(fs::exists(target.string() + ".part"));
    EXPECT_FALSE(fs::exists(target));
    // The argument comes back as the closed file's epochs.
    writer.Close(3);
    // The same hour again (the clock stepped back): the finished file stays as it is.
    writer.Open(target);
    writer.Write(Bytes("second"));
    writer.Close(1);
    writer.Drain();

    EXPECT_EQ(testsupport::ReadFile(target), "first file");
    // The taken name gets _1 before the extension instead of being overwritten; the 10 bytes
    // checked below are "first " plus "file".
    const fs::path second = dir.Path() / "2026/350/BASE_20261216_0800_1.rtcm3";
    EXPECT_EQ(testsupport::ReadFile(second), "second");
    ASSERT_EQ(reports.closed.size(), 2u);
    EXPECT_EQ(reports.closed[0].path, target);
    EXPECT_EQ(reports.closed[0].bytes, 10u);
    EXPECT_EQ(reports.closed[0].epochs, 3u);
    EXPECT_EQ(reports.closed[1].path, second);
    EXPECT_EQ(reports.closed[1].bytes, 6u);
    EXPECT_FALSE(reports.closed[1].recovered);
}

TEST(FileWriter, FreeFileNameKeepsTheWholeExtension) {
    testsupport::TempDir dir;
    const fs::path path = dir.Path() / "SITE00DEU_R_20263500000_01D_30S_MO.rnx.gz";
    EXPECT_EQ(recording::FreeFileName(path), path);
    testsupport::WriteFile(path, "x");
    // A .part file also marks its name as taken, so _1 is skipped, and the suffix goes before all
    // of ".rnx.gz".
    testsupport::WriteFile(dir.Path() / "SITE00DEU_R_20263500000_01D_30S_MO_1.rnx.gz.part", "x");
    EXPECT_EQ(recording::FreeFileName(path),
              dir.Path() / "SITE00DEU_R_20263500000_01D_30S_MO_2.rnx.gz");
}

TEST(FileWriter, FullQueueDropsDataAndCountsIt) {
    testsupport::TempDir dir;
    Reports reports;
    // The queue holds 100 bytes here: 60 and 40 fill it exactly, so the 30 after them are refused
    // and counted, and after Drain another 30 fit again.
    FileWriter writer(reports.Callbacks(), 100);
    std::promise<void> release;
    writer.Open(dir.Path() / "slow.rtcm3");
    // A disk that does not keep up: the thread is held while the data comes.
    writer.Run([gate = release.get_future().share()] { gate.wait(); });
    EXPECT_TRUE(writer.Write(Bytes(std::string(60, 'a'))));
    EXPECT_TRUE(writer.Write(Bytes(std::string(40, 'b'))));
    EXPECT_FALSE(writer.Write(Bytes(std::string(30, 'c'))));
    EXPECT_EQ(writer.DroppedBytes(), 30u);
    release.set_value();
    writer.Drain();
    EXPECT_TRUE(writer.Write(Bytes(std::string(30, 'd'))));
    writer.Close(0);
    writer.Drain();
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "slow.rtcm3"),
              std::string(60, 'a') + std::string(40, 'b') + std::string(30, 'd'));
    // Dropped data does not count as a failure.
    EXPECT_FALSE(writer.Failed());
}

// A disk that is full for this process: its file size limit.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Ignoring SIGXFSZ, whose default action ends the process, makes a write past the limit
        // fail with EFBIG instead.
        m_savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_savedHandler);
    }

  private:
    rlimit m_saved{};
    sighandler_t m_savedHandler;
};

TEST(FileWriter, FullDiskStopsTheWriterOnlyAndSaysSoOnce) {
    testsupport::TempDir dir;
    Reports reports;
    const std::string piece(16 << 10, 'x');
    std::uint64_t accepted = 0;
    {
        // A 40 KiB limit against 16 KiB pieces means the third piece reaches the limit.
        FileSizeLimit limit(40 << 10);
        FileWriter writer(reports.Callbacks());
        writer.Open(dir.Path() / "full.rtcm3");
        for (int i = 0; i < 8; ++i) {
            if (writer.Write(Bytes(piece))) accepted += piece.size();
            writer.Drain();
        }
        EXPECT_TRUE(writer.Failed());
        EXPECT_FALSE(writer.Write(Bytes(piece)));
        writer.Open(dir.Path() / "next.rtcm3");
        writer.Drain();
        // Nine pieces were offered, eight in the loop and one after it; all but the 40 KiB that
        // reached the disk count as dropped: 144 - 40 = 104 KiB.
        EXPECT_EQ(writer.DroppedBytes(), 9 * piece.size() - (40 << 10));
    }
    // The failure is reported once, although further writes and an Open came after it.
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0], EFBIG);
    EXPECT_LT(accepted, 8 * piece.size());
    // What reached the disk is kept under its final name; nothing more was begun.
    EXPECT_EQ(fs::file_size(dir.Path() / "full.rtcm3"), 40u << 10);
    EXPECT_FALSE(fs::exists(dir.Path() / "next.rtcm3.part"));
    EXPECT_FALSE(fs::exists(dir.Path() / "next.rtcm3"));
}

TEST(FileWriter, PartFilesOfAKilledProcessAreClosedAtTheNextStart) {
    testsupport::TempDir dir;
    // 08:00 on 16 December 2026, which names the file BASE_20261216_0800 in folder 2026/350.
    const auto hour =
        std::chrono::sys_days{std::chrono::December / 16 / 2026} + std::chrono::hours{8};
    recording::RawRecorderOptions options;
    options.dir = dir.Path();
    options.name = "BASE";
    const std::string bytes = "raw bytes of the hour";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child writes the hour's bytes to the .part file, waits for them with Drain, then dies by
    // SIGKILL so that nothing closes or renames the file; it never returns into the test.
    if (child == 0) {
        recording::RawRecorder recorder(options, {}, hour);
        recorder.Take(Bytes(bytes), hour);
        recorder.Drain();
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const fs::path final = dir.Path() / "2026/350/BASE_20261216_0800.rtcm3";
    ASSERT_TRUE(fs::exists(final.string() + ".part"));

    Reports reports;
    {
        // A recorder started five minutes later in the same hour finds the .part file left behind,
        // and the block ends it before the checks.
        recording::RawRecorder next(options, reports.Callbacks(), hour + std::chrono::minutes{5});
        next.Drain();
    }
    EXPECT_FALSE(fs::exists(final.string() + ".part"));
    EXPECT_EQ(testsupport::ReadFile(final), bytes);
    ASSERT_EQ(reports.closed.size(), 1u);
    EXPECT_EQ(reports.closed[0].path, final);
    EXPECT_EQ(reports.closed[0].bytes, bytes.size());
    // The recovered flag tells this close apart from one made by a running writer.
    EXPECT_TRUE(reports.closed[0].recovered);
}

}  // namespace
