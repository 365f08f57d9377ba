// Manual send into the input of each mode, and the file that brings the last text back.
#include <string>

#include "tests/relay/InputPeer.h"
#include "tests/relay/RelayFixture.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;

class SendTest : public RelayFixture {
  protected:
    static void PressSend(CStelvaneDlg& dlg, const std::string& text) {
        dlg.m_strSendText = text;
        dlg.UpdateData(FALSE);
        dlg.OnSend();
    }
    std::filesystem::path SendTextFile() const { return m_dir.Path() / "Stelvane_SendData.dat"; }
};

// Printable text longer than one network message, so a cut or a reordering shows.
std::string LongText(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + (i * 7) % 94);
    return text;
}

TEST_F(SendTest, TextGoesIntoTheInputAsTypedAndComesBackAtTheNextStart) {
    struct Case {
        const char* name;
        int mode;
        std::string text;
        std::string reloaded;  // by a dialog opened afterwards in the same folder
    };
    const std::string longText = LongText(20000);
    const Case cases[] = {
        {"serial port", 0, "ATZ", "ATZ"},
        {"TCP server's client", 1, "ATZ", "ATZ"},
        {"TCP client's server, longer than a message", 2, longText, longText.substr(0, 4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = InputPeer::ForMode(c.mode);
        CStelvaneDlg& dlg = OpenDialog();
        peer->Configure(dlg);
        PressStart(dlg);
        ASSERT_TRUE(peer->Attach(*this, dlg));
        PressSend(dlg, c.text);
        EXPECT_TRUE(peer->Read(c.text.size()) == c.text) << "not the typed bytes";
        EXPECT_TRUE(testsupport::ReadFile(SendTextFile()) == c.text);
        EXPECT_EQ(OpenDialog().m_strSendText, c.reloaded);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(SendTest, WithTheInputClosedNothingIsSentAndTheFileIsStillRewritten) {
    CStelvaneDlg& dlg = OpenDialog();
    for (const std::string text : {"AT", ""}) {
        PressSend(dlg, text);
        EXPECT_TRUE(std::filesystem::exists(SendTextFile()));
        EXPECT_EQ(testsupport::ReadFile(SendTextFile()), text);
    }
    EXPECT_EQ(OpenDialog().m_strSendText, "");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(SendTest, SendTextFileReadsItsStartUpToTheFirstZeroByte) {
    struct Case {
        const char* name;
        std::string content;
        std::string loaded;
    };
    const Case cases[] = {
        {"a command", "ATZ\r", "ATZ\r"},
        {"a zero byte ends the text", std::string("AB\0CD", 5), "AB"},
        {"only the first 4096 bytes", std::string(5000, 'x'), std::string(4096, 'x')},
        {"an empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(SendTextFile(), c.content);
        EXPECT_EQ(OpenDialog().m_strSendText, c.loaded);
    }
}

TEST_F(SendTest, SerialLineThatRefusesTheTextIsReported) {
    SerialPeer peer(false);
    CStelvaneDlg& dlg = OpenDialog();
    peer.Configure(dlg);
    PressStart(dlg);
    ASSERT_EQ(dlg.m_bInputRunning, 1);
    peer.Pair().Stop();  // the line hangs up under the open port
    PressSend(dlg, "ATZ");
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"发送数据失败，请检查！"});
    EXPECT_EQ(testsupport::ReadFile(SendTextFile()), "ATZ");
}

}  // namespace
}  // namespace relaytest
