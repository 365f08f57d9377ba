// Each chunk as the dialog handles it: the counters, the output label and progress bar, and
// the receive log, driven by WM_CHANNEL_DATA straight into the dialog.
#include <signal.h>
#include <sys/resource.h>

#include <ctime>
#include <string>

#include "platform/Text.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/relay/RelayFixture.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;

class InboundTest : public RelayFixture {
  protected:
    static void Deliver(CStelvaneDlg& dlg, const std::string& bytes) {
        dlg.SendMessage(WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(bytes.data()),
                        static_cast<LPARAM>(bytes.size()));
    }

    // A dialog whose uplink is logged in to the caster, with no input: the chunks come from
    // the test.
    CStelvaneDlg& OpenConnected() {
        CStelvaneDlg& dlg = OpenDialog();
        dlg.m_nCommType = 2;
        dlg.StartUplink(CasterInfo());
        EXPECT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
        return dlg;
    }
};

TEST_F(InboundTest, CountersLabelsAndProgressBarFollowTheForwardedBytes) {
    struct Case {
        const char* name;
        int before;  // both counters before the chunk
        int chunk;
        int after;
        int position;
    };
    const Case cases[] = {
        {"half of the span", 0, 50000, 50000, 50},
        {"just below the last 500 bytes", 0, 99499, 99499, 99},
        {"in the last 500 bytes", 0, 99500, 99500, 100},
        {"one byte short of a multiple", 99000, 999, 99999, 100},
        {"a multiple", 50000, 50000, 100000, 0},
        {"another multiple", 150000, 50000, 200000, 0},
        {"an empty chunk", 7, 0, 7, 0},
        {"at the limit, no restart yet", 1000000000, 10, 1000000010, 0},
        {"past the limit: restarts with the chunk", 1000000001, 10, 10, 0},
    };
    CStelvaneDlg& dlg = OpenDialog();
    dlg.m_bAutoSave = 0;
    Deliver(dlg, "abc");
    EXPECT_EQ(dlg.m_nRecvBytes, 3);
    EXPECT_EQ(dlg.m_nOutputBytes, 0) << "no uplink: nothing is forwarded or counted";
    EXPECT_EQ(dlg.m_staticOutput.GetWindowText(), "");

    dlg.StartUplink(CasterInfo());
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.m_nRecvBytes = c.before;
        dlg.m_nOutputBytes = c.before;
        dlg.m_nIdleSeconds = 40;
        Deliver(dlg, std::string(static_cast<std::size_t>(c.chunk), 'x'));
        EXPECT_EQ(dlg.m_nRecvBytes, c.after);
        EXPECT_EQ(dlg.m_nOutputBytes, c.after);
        EXPECT_EQ(dlg.m_staticRecv.GetWindowText(), platform::Format("接收: %d", c.after));
        EXPECT_EQ(dlg.m_staticOutput.GetWindowText(), platform::Format("输出: %d", c.after));
        EXPECT_EQ(dlg.m_progressOutput.GetPos(), c.position);
        EXPECT_EQ(dlg.m_nIdleSeconds, 0);
    }
}

TEST_F(InboundTest, LogHoldsExactlyTheReceivedBytesAndAppendsToAFileOfTheSameName) {
    // Whichever second the log opens in, a file of that name exists already.
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 5; ++t) {
        testsupport::WriteFile(m_dir.Path() / LogNameAt(t), "OLD");
    }
    CStelvaneDlg& dlg = OpenDialog();
    const std::string first = nettest::Pattern(3000), second = nettest::Pattern(700);
    Deliver(dlg, first);
    dlg.SendMessage(WM_CHANNEL_DATA, 0, 0);  // an empty chunk writes nothing
    Deliver(dlg, second);
    ASSERT_EQ(dlg.m_bLogOpen, 1);
    const std::string path = dlg.m_fileLog.GetFilePath();

    dlg.m_bAutoSave = 0;  // the next chunk closes the log and is not written
    Deliver(dlg, "not logged");
    EXPECT_EQ(dlg.m_bLogOpen, 0);
    EXPECT_TRUE(testsupport::ReadFile(path) == "OLD" + first + second);
    EXPECT_EQ(LogFiles().size(), 5u) << "no other log was made";
}

// Files of this process may grow to `bytes` only, and a write beyond fails instead of
// ending the process; restored at the end of the scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : m_handler(::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit tight{bytes, m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_handler);
    }
    bool Set() const { return m_set; }

  private:
    sighandler_t m_handler;
    rlimit m_old{};
    bool m_set = false;
};

TEST_F(InboundTest, FailingLogWritesKeepForwardingAndWarnOncePerRun) {
    const std::string warning = "写入日志文件失败，请检查！";
    CStelvaneDlg& dlg = OpenConnected();
    const std::string chunk = nettest::Pattern(1500);
    std::string forwarded;
    {
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.Set());
        for (int i = 0; i < 4; ++i) {
            Deliver(dlg, chunk);
            forwarded += chunk;
            EXPECT_EQ(dlg.m_bLogOpen, 0) << "closed after the failed write " << i;
        }
    }
    EXPECT_EQ(dlg.m_nOutputBytes, static_cast<int>(forwarded.size()));
    ASSERT_TRUE(WaitFor([&] { return m_caster.DataSize(0) == forwarded.size(); }));
    EXPECT_TRUE(m_caster.Data(0) == forwarded);
    // The box comes after the chunk, from the loop: once a function posted now has run,
    // every box the chunks asked for has been shown.
    bool drained = false;
    m_loop.Post([&] { drained = true; });
    ASSERT_TRUE(WaitFor([&] { return drained; }));
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{warning});

    // The next run warns again.
    m_boxes.Clear();
    dlg.m_strNetworkIP = "127.0.0.1";
    dlg.m_strNetworkPort = std::to_string(nettest::UnusedPort());
    PressStart(dlg);
    m_boxes.Clear();
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
    {
        FileSizeLimit full(1000);
        Deliver(dlg, chunk);
    }
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.Texts().empty(); }));
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{warning});
}

}  // namespace
}  // namespace relaytest
