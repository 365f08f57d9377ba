// The request the dialog sends when mode 3 has connected: which kind the mount-point combo
// asks for, what the source-table flag and model become, and a request too long to send.
#include <string>

#include "app/DialogTexts.h"
#include "platform/Text.h"
#include "tests/ntrip/NtripDialogFixture.h"

namespace ntriptest {
namespace {

constexpr int kNoChoice = -2;  // the user picks nothing

struct RequestCase {
    const char* name;
    int pick;                      // the list entry the user picks, or kNoChoice
    const char* typed;             // then typed over the combo's text (no selection left)
    const char* textAfterReading;  // the member text replaced after reading the controls
    bool fetchPending;             // an earlier source-table fetch never completed
    const char* requestLine;
    int flagAfter;  // m_bGetSourceTable after the request
};

const RequestCase kRequestCases[] = {
    {"a list entry asks for its mount point", 1, nullptr, nullptr, false, "GET /AB12 HTTP/1.1", 0},
    {"the second entry", 2, nullptr, nullptr, false, "GET /CD34 HTTP/1.1", 0},
    {"blanks around the entry text are trimmed", 1, nullptr, " \tAB12/RTCM 3.2/GPS+GLO/NET  ",
     false, "GET /AB12 HTTP/1.1", 0},
    {"a text without a slash is sent whole", 1, nullptr, "XY99", false, "GET /XY99 HTTP/1.1", 0},
    {"a mount point typed by hand asks for the table", kNoChoice, "AB12", nullptr, false,
     "GET / HTTP/1.1", 1},
    {"an entry edited by hand asks for the table", 1, "AB12/RTCM 3.2/GPS+GLO/NE", nullptr, false,
     "GET / HTTP/1.1", 1},
    {"entry 0 asks for the table", 0, nullptr, nullptr, false, "GET / HTTP/1.1", 1},
    {"a blank text asks for the table", 1, nullptr, "   ", false, "GET / HTTP/1.1", 1},
    {"an unfinished fetch asks for the table again", 1, nullptr, nullptr, true, "GET / HTTP/1.1",
     1},
    {"at start-up entry 0 is selected", kNoChoice, nullptr, nullptr, false, "GET / HTTP/1.1", 1},
};

TEST_F(NtripDialogTest, TheComboSelectionDecidesTheRequestKind) {
    WriteShortCache();
    for (const RequestCase& c : kRequestCases) {
        SCOPED_TRACE(c.name);
        auto dlg = Open();
        ASSERT_EQ(dlg->m_SourceTable.Streams().size(), 2u);
        if (c.pick != kNoChoice) dlg->m_comboMountPoint.UserSelect(c.pick);
        if (c.typed) dlg->m_comboMountPoint.UserSetText(c.typed);
        dlg->UpdateData(TRUE);  // as Start reads the controls: the selection must survive
        if (c.textAfterReading) dlg->m_strNetworkMountPoint = c.textAfterReading;
        dlg->m_bGetSourceTable = c.fetchPending ? 1 : 0;

        nettest::RawPeer caster = ConnectInput(*dlg);
        ASSERT_TRUE(dlg->SendNtripClientRequest());
        const std::string request = ReadRequest(caster);

        EXPECT_EQ(request.substr(0, request.find("\r\n")), c.requestLine);
        EXPECT_EQ(dlg->m_bGetSourceTable, c.flagAfter);
        EXPECT_EQ(dlg->m_strNetworkMountPoint, platform::Trim(dlg->m_strNetworkMountPoint));
        const bool tableAsked = c.flagAfter == 1;
        EXPECT_EQ(dlg->m_SourceTable.Streams().empty(), tableAsked)
            << "the model is emptied before a table request, and only then";
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
}

TEST_F(NtripDialogTest, TheRequestIsSentWholeInOneSend) {
    auto dlg = Open();
    dlg->m_strNetworkUser.clear();
    dlg->m_strNetworkPassword.clear();
    nettest::RawPeer caster = ConnectInput(*dlg);
    ASSERT_TRUE(dlg->SendNtripClientRequest());

    // No Host line; the lone colon of empty credentials is still authorised.
    EXPECT_EQ(ReadRequest(caster),
              "GET / HTTP/1.1\r\n"
              "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\n"
              "Accept: */*\r\n"
              "Connection: close\r\n"
              "Authorization: Basic Og==\r\n"
              "\r\n");
    EXPECT_FALSE(caster.HasData());
    EXPECT_TRUE(dlg->m_NetClient.IsConnected());
}

TEST_F(NtripDialogTest, ARequestTooLongToSendWarnsAndClosesTheConnection) {
    auto dlg = Open();
    dlg->m_strNetworkUser = std::string(9000, 'u');
    nettest::RawPeer caster = ConnectInput(*dlg);

    EXPECT_FALSE(dlg->SendNtripClientRequest());

    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"请求过长，请检查！"});
    EXPECT_FALSE(dlg->m_NetClient.IsConnected());
    EXPECT_EQ(caster.Read(1), "") << "nothing of the request went out";
    EXPECT_TRUE(caster.WaitClosed());
}

}  // namespace
}  // namespace ntriptest
