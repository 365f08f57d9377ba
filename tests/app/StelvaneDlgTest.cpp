// The main dialog's start-up, control enabling, options, keys and About box, on the epoll
// loop with a temporary program directory and message boxes recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/DialogTexts.h"
#include "app/Resource.h"
#include "app/StelvaneApp.h"
#include "app/StelvaneDlg.h"
#include "controls/DialogView.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "platform/SerialPortTable.h"
#include "platform/UniqueFd.h"
#include "settings/StelvaneSettings.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/ViewFactoryScope.h"

namespace {

using namespace platform;
using namespace app;

using testsupport::ViewFactoryScope;

// Unlike the other dialog fixtures, this one has no user config sandbox: only a temporary program
// directory and a message box recorder.
class StelvaneDlgTest : public ::testing::Test {
  protected:
    void SetUp() override { SetProgramDirectory(m_dir.Str()); }

    // The lambda captures its own copy of the port names, so the dialog may call it after Open
    // returns.
    std::unique_ptr<CStelvaneDlg> Open(std::vector<std::string> ports = {}) {
        auto dlg = std::make_unique<CStelvaneDlg>(&m_loop);
        dlg->m_listSerialPorts = [ports] { return ports; };
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    std::string SettingsPath() const { return m_dir.Str() + "/" + settings::kSettingsFileName; }

    static std::string Text(const CStelvaneDlg& dlg, int id) {
        return dlg.GetDlgItem(id)->GetWindowText();
    }

    EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

TEST_F(StelvaneDlgTest, WithoutSettingsFileTheControlsShowTheDefaults) {
    auto dlg = Open();
    EXPECT_EQ(Text(*dlg, IDC_COMM_TYPE), "串口通讯");
    // With no ports listed, the combo has no items, yet its edit part still shows the default port
    // name.
    EXPECT_EQ(Text(*dlg, IDC_COM_PORT), "COM1") << "kept in the edit part with no ports";
    EXPECT_EQ(dlg->m_comboComPort.GetCount(), 0);
    EXPECT_EQ(Text(*dlg, IDC_COM_BAUD), "115200");
    EXPECT_EQ(Text(*dlg, IDC_NETWORK_IP), kDefaultInputHost);
    EXPECT_EQ(Text(*dlg, IDC_NETWORK_PORT), "6060");
    EXPECT_EQ(Text(*dlg, IDC_NETWORK_USER), "User");
    EXPECT_EQ(Text(*dlg, IDC_NETWORK_PASSWORD), "password");
    EXPECT_EQ(Text(*dlg, IDC_OUTPUT_IP), "");
    EXPECT_EQ(Text(*dlg, IDC_OUTPUT_PORT), "8000");
    // Index 4 of the output port list is "8000", the fifth entry in the list checked in the
    // template test, which matches the default shown in the edit above.
    EXPECT_EQ(dlg->m_comboOutputServerPort.GetCurSel(), 4);
    for (int id : {IDC_DISPLAY, IDC_HEX, IDC_AUTO_SAVE}) {
        EXPECT_EQ(static_cast<CButton*>(dlg->GetDlgItem(id))->GetCheck(), 1) << id;
    }
    EXPECT_EQ(Text(*dlg, IDC_MOUNT_POINT), "选择接入点或更新列表");
    // Index 0 of the mount point list is the prompt shown as the combo's text.
    EXPECT_EQ(dlg->m_comboMountPoint.GetCurSel(), 0);
    EXPECT_EQ(Text(*dlg, IDC_RECV_LABEL), "接收:");
    EXPECT_EQ(Text(*dlg, IDC_OUTPUT_LABEL), "");

    int lower = -1, upper = -1;
    dlg->m_progressOutput.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(dlg->m_listRecv.GetHorizontalExtent(), 3000);
    EXPECT_EQ(dlg->m_strAppDir, m_dir.Str());
    EXPECT_EQ(dlg->GetIcon(TRUE), IDR_MAINFRAME);
    ASSERT_EQ(dlg->GetSystemMenu()->Items().size(), 2u);
    EXPECT_TRUE(dlg->GetSystemMenu()->Items()[0].IsSeparator());
    EXPECT_EQ(dlg->GetSystemMenu()->Items()[1].text, "关于 Stelvane(&A)...");
    // Opening only reads settings; the file first appears when something saves.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "opening writes nothing";
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(StelvaneDlgTest, TemplateListsKeepTheirOrderAndThePortListIsSorted) {
    auto dlg = Open();
    const DialogTemplate& t = dlg->Template();
    EXPECT_EQ(t.caption, "Stelvane");
    EXPECT_EQ(t.cx, 455);
    EXPECT_EQ(t.cy, 294);
    // The template's own controls; buttons added beside them use ids from 1100 up.
    EXPECT_EQ(std::count_if(t.controls.begin(), t.controls.end(),
                            [](const ControlTemplate& c) { return c.id < 1100 || c.id > 1299; }),
              43);
    EXPECT_TRUE(dlg->m_comboCommType.IsDropDownList());
    EXPECT_EQ(dlg->m_comboCommType.Items(),
              (std::vector<std::string>{"串口通讯", "网络服务端", "网络客户端", "NTRIP客户端"}));
    EXPECT_EQ(
        dlg->m_comboOutputServerPort.Items(),
        (std::vector<std::string>{"2012", "2101", "6060", "7777", "8000", "8001", "9000", "9001"}));
    EXPECT_EQ(dlg->m_comboNetworkPort.Items().front(), "6060");
    for (const CComboBox* hosts : {&dlg->m_comboNetworkIP, &dlg->m_comboOutputServerIP}) {
        ASSERT_EQ(hosts->GetCount(), 7);
        EXPECT_EQ(hosts->GetLBText(0), "127.0.0.1");
    }
    EXPECT_TRUE(dlg->m_editNetworkPassword.IsPassword());
    EXPECT_TRUE(dlg->m_editOutputServerPassword.IsPassword());
    EXPECT_FALSE(dlg->m_editNetworkUser.IsPassword());
    EXPECT_EQ(dlg->m_staticUplinkStatus.Alignment(), TextAlign::Right);
}

TEST_F(StelvaneDlgTest, SerialPortsThatAnswerAreListedInOrder) {
    // Ports are listed in the order the lister returns them, and the first is selected.
    auto dlg = Open({"COM1", "COM3"});
    EXPECT_EQ(dlg->m_comboComPort.Items(), (std::vector<std::string>{"COM1", "COM3"}));
    EXPECT_EQ(dlg->m_comboComPort.GetCurSel(), 0);
}

// A pseudo-terminal's device name is mapped to COM254 in the platform table. The dialog keeps its
// default port lister, so the list comes from that table and ends with the overridden port, shown
// with its device name.
TEST_F(StelvaneDlgTest, ThePortListComesFromThePlatformPortTable) {
    const UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_TRUE(master.Valid());
    ASSERT_EQ(::grantpt(master.Get()), 0);
    ASSERT_EQ(::unlockpt(master.Get()), 0);
    const std::string device = ::ptsname(master.Get());
    ASSERT_TRUE(SerialPortTable::Override(254, device));

    CStelvaneDlg dlg(&m_loop);
    dlg.Create();
    // Overrides are cleared straight after Create, so other tests do not see COM254.
    SerialPortTable::ClearOverrides();
    const std::vector<std::string>& items = dlg.m_comboComPort.Items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "COM254 (" + device + ")");
}

// Controls whose enabling depends on the mode and the running state, in the columns below.
constexpr int kSwitched[] = {
    IDC_COM_PORT,          IDC_COM_BAUD,         IDC_NETWORK_IP,  IDC_NETWORK_PORT,
    IDC_NETWORK_USER,      IDC_NETWORK_PASSWORD, IDC_MOUNT_POINT, IDC_SEND,
    IDC_OUTPUT_IP,         IDC_OUTPUT_PORT,      IDC_OUTPUT_USER, IDC_OUTPUT_PASSWORD,
    IDC_OUTPUT_MOUNTPOINT, IDC_COMM_TYPE,        IDC_START,       IDC_STOP};
// Never disabled.
constexpr int kAlwaysEnabled[] = {IDC_CLEAR,     IDOK,          IDC_DISPLAY,  IDC_HEX,
                                  IDC_AUTO_SAVE, IDC_RECV_LIST, IDC_SEND_TEXT};

// There is one '1' or '0' per entry of kSwitched. Spaces go before index 7 (send), index 8 (output
// host) and index 15 (stop), giving groups of 7, 1, 7 and 1, as in "1100000 0 1111111 0".
std::string EnabledPattern(const CStelvaneDlg& dlg) {
    std::string pattern;
    for (std::size_t i = 0; i < std::size(kSwitched); ++i) {
        if (i == 7 || i == 8 || i == 15) pattern += ' ';
        pattern += dlg.GetDlgItem(kSwitched[i])->IsWindowEnabled() ? '1' : '0';
    }
    return pattern;
}

TEST_F(StelvaneDlgTest, UpdateControlsEnablesWhatTheModeUsesWhileStopped) {
    struct Case {
        int mode;
        int running;
        // port baud host port user pw mount | send | out(5) mode start | stop
        const char* enabled;
    };
    // While stopped, mode 0 enables port and baud, mode 1 only the network port, mode 2 host and
    // port, and mode 3 host through mount point. While running, every mode enables only send and
    // stop.
    const Case cases[] = {
        {0, 0, "1100000 0 1111111 0"}, {0, 1, "0000000 1 0000000 1"}, {1, 0, "0001000 0 1111111 0"},
        {1, 1, "0000000 1 0000000 1"}, {2, 0, "0011000 0 1111111 0"}, {2, 1, "0000000 1 0000000 1"},
        {3, 0, "0011111 0 1111111 0"}, {3, 1, "0000000 1 0000000 1"},
    };
    auto dlg = Open();
    for (const Case& c : cases) {
        for (int prior : {0, 1}) {  // whatever came before
            // Each case runs after two opposite prior states (mode 3 stopped, then mode 0
            // running), so a pattern cannot pass on enabling left over from before.
            dlg->UpdateControls(prior == 0 ? 3 : 0, prior);
            dlg->UpdateControls(c.mode, c.running);
            EXPECT_EQ(EnabledPattern(*dlg), c.enabled)
                << "mode " << c.mode << " running " << c.running;
            for (int id : kAlwaysEnabled) EXPECT_TRUE(dlg->GetDlgItem(id)->IsWindowEnabled()) << id;
        }
    }
}

// For mode 7, the output group, mode and start follow the running state. The input group keeps
// mode 3's enabling from the call before, which is why host through mount point stay enabled.
TEST_F(StelvaneDlgTest, ModeOutsideTheFourKeepsTheInputControls) {
    auto dlg = Open();
    dlg->UpdateControls(3, 0);
    dlg->UpdateControls(7, 1);
    EXPECT_EQ(EnabledPattern(*dlg), "0011111 1 0000000 1");
}

TEST_F(StelvaneDlgTest, ChoosingAModeInTheListEnablesItsControls) {
    struct Case {
        int index;
        const char* enabled;
    };
    const Case cases[] = {{3, "0011111 0 1111111 0"}, {1, "0001000 0 1111111 0"}};
    auto dlg = Open();
    for (const Case& c : cases) {
        // Selecting by user action must store the index in m_nCommType and re-enable controls at
        // once, with no separate update call.
        dlg->m_comboCommType.UserSelect(c.index);
        EXPECT_EQ(dlg->m_nCommType, c.index);
        EXPECT_EQ(EnabledPattern(*dlg), c.enabled) << c.index;
    }
}

TEST_F(StelvaneDlgTest, LoadedSettingsAreShownAndEnableTheirMode) {
    settings::StelvaneSettings saved;
    saved.nCommType = 3;
    saved.strNetworkIP = "rtk2go.com";
    saved.strNetworkPort = "2101";
    // A mount point of only spaces counts as blank, so the prompt is shown instead.
    saved.strNetworkMountPoint = "  ";
    saved.strOutputServerIP = "192.168.1.100";
    saved.strOutputServerPort = "2101";
    saved.bHex = 0;
    ASSERT_TRUE(settings::SaveSettingsFile(SettingsPath(), saved));

    auto dlg = Open();
    EXPECT_EQ(Text(*dlg, IDC_COMM_TYPE), "NTRIP客户端");
    EXPECT_EQ(Text(*dlg, IDC_NETWORK_IP), "rtk2go.com");
    EXPECT_EQ(Text(*dlg, IDC_NETWORK_PORT), "2101");
    EXPECT_EQ(Text(*dlg, IDC_OUTPUT_IP), "192.168.1.100");
    EXPECT_EQ(Text(*dlg, IDC_MOUNT_POINT), "选择接入点或更新列表") << "a blank mount point";
    EXPECT_EQ(dlg->m_bHex, 0);
    EXPECT_EQ(EnabledPattern(*dlg), "0011111 0 1111111 0");
}

TEST_F(StelvaneDlgTest, TickingAnOptionRewritesTheSettingsFileAtOnce) {
    auto dlg = Open();
    // The output host is typed but not yet exchanged, yet the saved file holds it. Each option
    // click therefore copies the controls into the members before saving.
    dlg->m_comboOutputServerIP.UserSetText("caster.example");  // typed, not yet exchanged
    struct Case {
        int id;
        int settings::StelvaneSettings::*field;
    };
    const Case cases[] = {{IDC_DISPLAY, &settings::StelvaneSettings::bDisplay},
                          {IDC_HEX, &settings::StelvaneSettings::bHex},
                          {IDC_AUTO_SAVE, &settings::StelvaneSettings::bAutoSave}};
    for (const Case& c : cases) {
        // Every option starts ticked, so the first click saves 0 and the second saves 1.
        for (int expected : {0, 1}) {
            static_cast<CButton*>(dlg->GetDlgItem(c.id))->UserClick();
            settings::StelvaneSettings read;
            ASSERT_TRUE(settings::LoadSettingsFile(SettingsPath(), read)) << c.id;
            EXPECT_EQ(read.*c.field, expected) << c.id;
            EXPECT_EQ(read.strOutputServerIP, "caster.example");
        }
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(StelvaneDlgTest, ASettingsFileThatCannotBeWrittenIsReported) {
    auto dlg = Open();
    testsupport::WriteFile(m_dir.Path() / "plain", "x");
    // With the program directory set to a plain file, no settings file can be created under it.
    dlg->m_strAppDir = (m_dir.Path() / "plain").string();  // a file, not a folder
    static_cast<CButton*>(dlg->GetDlgItem(IDC_HEX))->UserClick();
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    // rfind at position 0 checks only that the box text begins with the save failure message.
    EXPECT_EQ(m_boxes.Texts()[0].rfind("保存设置文件失败，请检查！", 0), 0u);
}

TEST_F(StelvaneDlgTest, EnterAndEscapeNeitherCloseNorPressWhileCloseBoxAndExitDo) {
    struct Case {
        const char* name;
        std::function<void(CStelvaneDlg&)> close;
        int result;
    };
    const Case cases[] = {
        {"close box", [](CStelvaneDlg& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL},
        {"退出", [](CStelvaneDlg& d) { static_cast<CButton*>(d.GetDlgItem(IDOK))->UserClick(); },
         IDOK},
    };
    for (const Case& c : cases) {
        CStelvaneDlg dlg(&m_loop);
        std::vector<BOOL> consumed;
        bool openAfterKeys = false;
        // The callback runs when the modal dialog is shown. Enter and Escape go through
        // PreTranslateMessage and must come back unconsumed. Closing is posted to the loop, so the
        // dialog is checked as still open after the keys before the close is sent.
        ViewFactoryScope views([&](CDialog&) {
            dlg.m_editOutputServerUser.UserSetText("typed");
            for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
                MSG msg{WM_KEYDOWN, key, 0};
                consumed.push_back(dlg.PreTranslateMessage(&msg));
            }
            m_loop.Post([&] {
                openAfterKeys = dlg.IsCreated();
                c.close(dlg);
            });
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(consumed, (std::vector<BOOL>{FALSE, FALSE})) << c.name;
        EXPECT_TRUE(openAfterKeys) << c.name;
        EXPECT_EQ(dlg.m_strOutputServerUser, c.result == IDOK ? "typed" : "") << c.name;
    }
}

TEST_F(StelvaneDlgTest, AboutMenuItemShowsTheAboutBox) {
    auto dlg = Open();
    std::string caption;
    std::vector<std::string> texts;
    // Items are read until ItemAt returns null. OK is posted, not clicked, so the modal About box
    // returns only after the callback has finished.
    ViewFactoryScope views([&](CDialog& about) {
        caption = about.Template().caption;
        for (std::size_t i = 0; about.ItemAt(i); ++i)
            texts.push_back(about.ItemAt(i)->GetWindowText());
        m_loop.Post([&about] { static_cast<CButton*>(about.GetDlgItem(IDOK))->UserClick(); });
    });
    dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);

    EXPECT_EQ(caption, "关于 Stelvane");
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[1], "Stelvane，1.0 版");
    // The program's own build date; the test may have been compiled on another day.
    EXPECT_TRUE(texts[3].starts_with("Build Date: ")) << texts[3];
    // substr(12) drops the 12 characters of "Build Date: ". Formatting the rest again must give
    // the same text, so the date is already in the compact form.
    EXPECT_EQ(CAboutDlg::BuildDateText(texts[3].substr(12)), texts[3]);
    EXPECT_EQ(texts[4], "确定");
    EXPECT_TRUE(dlg->IsCreated()) << "the main dialog stays";
}

TEST_F(StelvaneDlgTest, TheApplicationShowsTheMainDialogAndEndsWithIt) {
    std::string shown;
    ViewFactoryScope views([&](CDialog& dlg) {
        shown = dlg.Template().caption;
        // Posting the close lets the main dialog start running first; it then ends with IDCANCEL,
        // which InitInstance passes to DialogResult while returning FALSE.
        dlg.PostMessage(WM_CLOSE);
    });
    CStelvaneApp app(&m_loop);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(shown, "Stelvane");
    EXPECT_EQ(app.DialogResult(), IDCANCEL);
}

TEST(AboutDlgTest, BuildDateIsWrittenAsMonthDayYear) {
    struct Case {
        const char* compilerDate;
        const char* expected;
    };
    const Case cases[] = {{"Oct 22 2015", "Build Date: Oct 22 2015"},
                          {"Oct  2 2015", "Build Date: Oct 2 2015"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CAboutDlg::BuildDateText(c.compilerDate), c.expected);
    }
}

}  // namespace
