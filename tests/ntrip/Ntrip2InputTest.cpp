// Mode 3 in the HTTP/1.1 protocol version, end to end on loopback: a caster of the test's
// own answers chunked, with a length or up to its close, and only the body ever reaches the
// counters, the receive log, the stream decoder and the output; a refused answer, a broken
// chunk or a table instead of the stream is one red line and ends the connection. The
// version in StelvaneExtra.cfg decides the request; version 1 keeps today's bytes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ntrip/NtripDialogFixture.h"
#include "tools/Rtcm3Frames.h"

namespace ntriptest {
namespace {

const std::string kRtcm = tools::MakeRtcm3Burst(3000, 5);

// The text in chunks of at most 'piece' bytes, with the last chunk.
std::string Chunked(const std::string& text, std::size_t piece) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += piece) {
        const std::string part = text.substr(i, piece);
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

const std::string kOkChunked =
    "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n"
    "Transfer-Encoding: chunked\r\n\r\n";

struct AnswerCase {
    const char* name;
    std::vector<std::string> chunks;  // the input caster's answer, chunk by chunk
    std::string relayed;              // counted, logged, decoded and relayed
    std::vector<std::string> redLines;
    bool dialogCloses;  // the dialog ends the connection itself
};

const AnswerCase kAnswerCases[] = {
    {"chunked, the header and the chunks split anywhere",
     {kOkChunked.substr(0, 30), kOkChunked.substr(30) + Chunked(kRtcm, 700).substr(0, 1000),
      Chunked(kRtcm, 700).substr(1000)},
     kRtcm,
     {"连接被断开"},
     false},
    {"a Content-Length; bytes after the body are dropped",
     {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kRtcm.size()) + "\r\n\r\n",
      kRtcm + "TRAILING"},
     kRtcm,
     {"连接被断开"},
     false},
    {"a body that runs to the close",
     {"HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n" + kRtcm},
     kRtcm,
     {"连接被断开"},
     false},
    {"a 401",
     {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/AB12\"\r\n\r\n"},
     "",
     {"接入点请求失败: HTTP/1.1 401 Unauthorized", "连接被断开"},
     true},
    {"a 404 with a body",
     {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!"},
     "",
     {"接入点请求失败: HTTP/1.1 404 Not Found", "连接被断开"},
     true},
    {"a bad chunk size after a good chunk",
     {kOkChunked + "10\r\n" + kRtcm.substr(0, 16) + "\r\n", "zz\r\n" + kRtcm.substr(16, 40)},
     kRtcm.substr(0, 16),
     {"接入点请求失败: 分块传输编码错误", "连接被断开"},
     true},
    {"the source table instead of the stream",
     {"HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;XY;\r\nENDSOURCETABLE\r\n"},
     "",
     {"接入点请求失败: HTTP/1.1 200 OK, gnss/sourcetable", "连接被断开"},
     true},
};

class Ntrip2InputTest : public NtripDialogTest {
  protected:
    std::unique_ptr<app::CStelvaneDlg> OpenVersion2(const std::string& mountPointText) {
        auto dlg = OpenRelay(m_input.Port(), mountPointText);
        dlg->m_extraSettings.nInputNtripVersion = 2;
        return dlg;
    }
};

TEST_F(Ntrip2InputTest, OnlyTheBodyOfAnAcceptedAnswerIsSeenAndRelayed) {
    WriteShortCache();
    int run = 0;
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.name);
        auto dlg = OpenVersion2(kCachedEntries[0]);
        // A folder of its own per case, so that the receive log holds this case alone.
        dlg->m_strAppDir = m_dir.Str() + "/run" + std::to_string(++run);
        std::filesystem::create_directory(dlg->m_strAppDir);
        PressStart(*dlg);
        std::optional<nettest::RawPeer> caster = m_input.Accept();
        ASSERT_TRUE(caster);
        const std::string request = ReadRequest(*caster);
        ASSERT_TRUE(request.starts_with(
            "GET /AB12 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_input.Port()) +
            "\r\nNtrip-Version: Ntrip/2.0\r\n"))
            << request;
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
        const std::size_t session = m_output.Sessions() - 1;

        for (const std::string& chunk : c.chunks) ASSERT_TRUE(caster->SendAll(chunk));
        if (c.dialogCloses) {
            ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }))
                << "the dialog keeps a failed answer open";
            EXPECT_TRUE(caster->WaitClosed());
        } else {
            ASSERT_TRUE(WaitFor([&] { return dlg->m_nRecvBytes >= int(c.relayed.size()); }));
            caster->Close();
            ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }));
        }

        EXPECT_EQ(dlg->m_nRecvBytes, static_cast<int>(c.relayed.size()));
        EXPECT_EQ(dlg->m_nOutputBytes, static_cast<int>(c.relayed.size()));
        // What is handed on as the run stops may be cut short by the uplink's close.
        const std::string relayed = m_output.Data(session);
        EXPECT_EQ(relayed, c.relayed.substr(0, relayed.size()));
        EXPECT_EQ(dlg->StreamMonitor().Health(dlg->m_streamClock()).totalBytes, c.relayed.size());
        EXPECT_EQ(dlg->StreamMonitor().Counters().foreignBytes, 0u);
        std::string logged;
        for (const auto& entry : std::filesystem::directory_iterator(dlg->m_strAppDir)) {
            if (entry.path().extension() == ".DAT") logged += testsupport::ReadFile(entry.path());
        }
        EXPECT_TRUE(logged == c.relayed) << "the receive log holds " << logged.size() << " bytes";
        EXPECT_EQ(RedLines(*dlg), c.redLines);
        EXPECT_EQ(dlg->m_bInputRunning, 0);
    }
}

// A caster that knows only the first protocol version answers in it whatever it was asked;
// the answer is then read as the first version's, header line and all.
TEST_F(Ntrip2InputTest, AnAnswerInTheFirstVersionIsReadAsSuch) {
    WriteShortCache();
    auto dlg = OpenVersion2(kCachedEntries[0]);
    PressStart(*dlg);
    std::optional<nettest::RawPeer> caster = m_input.Accept();
    ASSERT_TRUE(caster);
    ReadRequest(*caster);
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
    ASSERT_TRUE(caster->SendAll("ICY 2"));
    ASSERT_TRUE(caster->SendAll("00 OK\r\n" + kRtcm));
    ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(0) >= kRtcm.size(); }));
    EXPECT_TRUE(m_output.Data(0) == kRtcm);
    EXPECT_EQ(dlg->m_nRecvBytes, static_cast<int>(12 + kRtcm.size()));
    EXPECT_TRUE(RedLines(*dlg).empty());
}

struct TableCase {
    const char* name;
    std::string answer;
    std::vector<std::string> entries;  // after entry 0
    std::vector<std::string> redLines;
};

const std::string kTableBody =
    "CAS;caster.example.net;2101;Example;Org;0;DEU;52.52;13.40;0.0.0.0;0;http://x\r\n"
    "STR;AB12;Berlin;RTCM 3.2;1004(1);2;GPS+GLO;NET;DEU;52.52;13.40;0;0\r\n"
    "STR;CD34;Bonn;RTCM 3.3;1077(1);2;GPS;EUREF;DEU;50.73;7.10;0;0\r\n"
    "ENDSOURCETABLE\r\n";

const TableCase kTableCases[] = {
    {"chunked",
     "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\nTransfer-Encoding: chunked\r\n\r\n" +
         Chunked(kTableBody, 50),
     kCachedEntries,
     {"获取源列表<2>完成!", "连接被断开"}},
    {"with a length",
     "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\nContent-Length: " +
         std::to_string(kTableBody.size()) + "\r\n\r\n" + kTableBody,
     kCachedEntries,
     {"获取源列表<2>完成!", "连接被断开"}},
    {"refused",
     "HTTP/1.1 401 Unauthorized\r\n\r\n",
     {},
     {"获取源列表失败: HTTP/1.1 401 Unauthorized", "连接被断开"}},
};

TEST_F(Ntrip2InputTest, TheSourceTableBodyFillsTheListAndTheCache) {
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(CachePath());
        auto dlg = OpenVersion2("");
        PressStart(*dlg);
        std::optional<nettest::RawPeer> caster = m_input.Accept();
        ASSERT_TRUE(caster);
        const std::string request = ReadRequest(*caster);
        EXPECT_TRUE(request.starts_with("GET / HTTP/1.1\r\nHost: 127.0.0.1:")) << request;
        ASSERT_TRUE(caster->SendAll(c.answer));
        caster->Close();
        ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }));

        EXPECT_EQ(Entries(*dlg), WithPrompt(c.entries));
        EXPECT_EQ(RedLines(*dlg), c.redLines);
        EXPECT_EQ(dlg->m_nOutputBytes, 0);
        if (c.entries.empty()) continue;
        EXPECT_EQ(testsupport::ReadFile(CachePath()), "SOURCETABLE 200 OK\r\n" + kTableBody)
            << "the cache is the same as from the first version";
    }
}

// The options file decides the request; the first version's bytes are today's.
TEST_F(Ntrip2InputTest, TheVersionInTheOptionsFileDecidesTheRequestBytes) {
    const std::string port = std::to_string(m_input.Port());
    const struct {
        const char* input;
        std::string request;
    } cases[] = {
        {"<NtripVersion>1</NtripVersion><Tls>0</Tls>",
         "GET / HTTP/1.1\r\nUser-Agent: NTRIP GNSS Varnholt/1.4.11\r\nAccept: */*\r\n"
         "Connection: close\r\nAuthorization: Basic VXNlcjpwYXNzd29yZA==\r\n\r\n"},
        {"<NtripVersion>2</NtripVersion><Tls>0</Tls>",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port +
             "\r\nNtrip-Version: Ntrip/2.0\r\nUser-Agent: NTRIP GNSS Varnholt/1.4.11\r\n"
             "Authorization: Basic VXNlcjpwYXNzd29yZA==\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        testsupport::WriteFile(m_dir.Str() + "/StelvaneExtra.cfg",
                               std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<StelvaneExtra version=\"1\">\n<Input>") +
                                   c.input + "</Input>\n</StelvaneExtra>\n");
        auto dlg = OpenRelay(m_input.Port(), "");
        PressStart(*dlg);
        std::optional<nettest::RawPeer> caster = m_input.Accept();
        ASSERT_TRUE(caster);
        EXPECT_EQ(ReadRequest(*caster), c.request);
        EXPECT_FALSE(caster->HasData());
    }
}

}  // namespace
}  // namespace ntriptest
