// The receive log on a disk that fills up during a relay run: a small tmpfs as the program
// folder, a TCP source, the test caster. The relay goes on, the user is warned once, the
// folder holds at most one log and no empty one, and the log resumes in its own file.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/relay/InputPeer.h"
#include "tests/relay/RelayFixture.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;

// A tmpfs of `bytes` mounted on dir for the object's lifetime. The calling thread moves into
// a private copy of the mount namespace first, so nothing outside this process ever sees the
// mount, and a test that dies leaves none behind. The thread stays in that copy, which shows
// the same files. Why() says why there is no disk when it could not be made (no privilege).
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& dir, std::size_t bytes) : m_dir(dir) {
        const std::string options = "size=" + std::to_string(bytes);
        if (::unshare(CLONE_NEWNS) != 0) {
            m_why = "unshare(CLONE_NEWNS)";
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = "making the mounts private";
        } else if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
                   0) {
            m_why = "mount -t tmpfs";
        } else {
            m_mounted = true;
            return;
        }
        m_why += std::string(" failed: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Why() const { return m_why; }

  private:
    std::filesystem::path m_dir;
    std::string m_why;
    bool m_mounted = false;
};

class FullDiskTest : public RelayFixture {
  protected:
    static constexpr std::size_t kDiskBytes = 64 * 1024;

    // Fills the disk with a file of its own, then gives back about `room` bytes of it.
    bool FillLeaving(std::size_t room) {
        const std::filesystem::path filler = m_dir.Path() / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'f');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                out.flush();
            }
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(filler, error);
        if (error || size < room) return false;
        std::filesystem::resize_file(filler, size - room, error);
        return !error;
    }

    // Sends bytes from the source and waits until the caster has everything sent so far.
    bool Relay(InputPeer& peer, const std::string& bytes) {
        m_sent += bytes;
        return SendWhileRunning([&] { return peer.Send(bytes); },
                                [&] { return m_caster.DataSize(m_session) >= m_sent.size(); });
    }

    std::uintmax_t LogSize(const std::string& name) const {
        return std::filesystem::file_size(m_dir.Path() / name);
    }

    // Every box the chunks so far asked for: they come from the loop, after the chunk.
    std::vector<std::string> Boxes() {
        bool drained = false;
        m_loop.Post([&] { drained = true; });
        EXPECT_TRUE(WaitFor([&] { return drained; }));
        return m_boxes.Texts();
    }

    std::string m_sent;
    std::size_t m_session = 0;
};

TEST_F(FullDiskTest, RelayGoesOnWithOneWarningAtMostOneLogNoneEmptyAndTheLogResumes) {
    const std::string warning = "写入日志文件失败，请检查！";
    struct Case {
        const char* name;
        std::size_t room;  // left for the log when the stream starts
    };
    const Case cases[] = {
        {"room for the start of the stream", 24 * 1024},
        {"full from the start", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(m_dir.Path(), kDiskBytes);
        if (!disk.Why().empty()) GTEST_SKIP() << "no small tmpfs to fill: " << disk.Why();
        m_boxes.Clear();
        m_sent.clear();

        ListeningPeer peer;
        CStelvaneDlg& dlg = OpenDialog();
        peer.Configure(dlg);
        PressStart(dlg);  // saves the settings while there is room
        ASSERT_TRUE(peer.Attach(*this, dlg));
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
        m_session = m_caster.Sessions() - 1;
        ASSERT_TRUE(FillLeaving(c.room));

        // Chunks in a later second than the failure too: a log named after the second it opens
        // in must not start a new file there.
        const std::string stream = nettest::Pattern(200000);
        ASSERT_TRUE(Relay(peer, stream.substr(0, 100000)));
        const std::time_t failed = std::time(nullptr);
        ASSERT_TRUE(WaitFor([&] { return std::time(nullptr) > failed; }));
        ASSERT_TRUE(Relay(peer, stream.substr(100000)));
        EXPECT_TRUE(m_caster.Data(m_session) == stream) << "the caster got other bytes";
        EXPECT_EQ(Boxes(), std::vector<std::string>{warning});
        auto logs = LogFiles();
        ASSERT_LE(logs.size(), 1u);
        const std::uintmax_t logged = logs.empty() ? 0 : LogSize(logs[0]);
        if (!logs.empty()) {
            EXPECT_GT(logged, 0u) << "an empty log was left";
        }
        EXPECT_EQ(logs.empty(), c.room == 0);

        // Space again: the log waits for its retry, then goes on in the same file.
        std::filesystem::remove(m_dir.Path() / "filler");
        const std::string early = nettest::Pattern(3000);
        ASSERT_TRUE(Relay(peer, early));
        EXPECT_EQ(LogFiles(), logs);
        if (!logs.empty()) {
            EXPECT_EQ(LogSize(logs[0]), logged) << "tried before its time";
        }
        dlg.m_logRetryPause = std::chrono::milliseconds(0);
        const std::string resumed = nettest::Pattern(5000);
        ASSERT_TRUE(Relay(peer, resumed));
        EXPECT_TRUE(m_caster.Data(m_session) == m_sent);
        logs = LogFiles();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_TRUE(testsupport::ReadFile(m_dir.Path() / logs[0]) ==
                    stream.substr(0, logged) + resumed)
            << "the log is not the stream's start and then the bytes since it resumed";
        EXPECT_EQ(CountLines(dlg, "日志文件恢复写入: " + logs[0]), 1);
        EXPECT_EQ(Boxes(), std::vector<std::string>{warning}) << "warned again";

        // Full again after it resumed: a red line says so, the box does not come again.
        ASSERT_TRUE(FillLeaving(0));
        // More than the log's last page holds, whatever room is left in it.
        ASSERT_TRUE(Relay(peer, nettest::Pattern(20000)));
        EXPECT_EQ(CountLines(dlg, "日志文件写入失败，暂停写入: " + logs[0]), 1);
        EXPECT_EQ(Boxes(), std::vector<std::string>{warning});
        EXPECT_EQ(LogFiles(), logs);
        std::filesystem::remove(m_dir.Path() / "filler");
        dlg.OnStop();
    }
}

}  // namespace
}  // namespace relaytest
