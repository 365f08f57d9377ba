// The main dialog with a Stelvane.cfg it cannot read or cannot use as it stands: the file is
// never written over, the user is told the reason and its place, and unusable values are red
// lines of the receive list. Settings taken from elsewhere (the web console) are shown, kept
// by the next exchange and saved to both files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ColorListBox.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "settings/ExtraSettings.h"
#include "settings/PasswordHash.h"
#include "settings/StelvaneSettings.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform;
using namespace app;

// Each test gets its own temporary program directory and a user config sandbox under a separate
// temporary home, and message boxes are recorded rather than shown. m_home is declared before
// m_sandbox because the sandbox's initializer reads m_home.Path(), and members are built in
// declaration order.
class SettingsFileDlgTest : public ::testing::Test {
  protected:
    // Pointing the program directory at m_dir puts Path() there, so every settings file read,
    // renamed or written stays in the temporary directory.
    void SetUp() override { SetProgramDirectory(m_dir.Str()); }

    std::unique_ptr<CStelvaneDlg> Open() {
        auto dlg = std::make_unique<CStelvaneDlg>(&m_loop);
        // An empty port lister keeps the serial port list independent of the host machine. EXPECT
        // rather than ASSERT returns the dialog even if Create fails, so the later checks report
        // the failure.
        dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    // The names a broken file is set aside as are this path with a suffix appended, such as ".bad"
    // or ".bad.1".
    std::string Path() const { return m_dir.Str() + "/" + settings::kSettingsFileName; }

    // Only lines whose item data equals kEventLineColour are collected, in list order, and lines
    // of any other colour are skipped.
    static std::vector<std::string> RedLines(CStelvaneDlg& dlg) {
        std::vector<std::string> lines;
        for (int i = 0; i < dlg.m_listRecv.GetCount(); ++i) {
            if (dlg.m_listRecv.GetItemData(i) == kEventLineColour) {
                lines.push_back(dlg.m_listRecv.GetText(i));
            }
        }
        return lines;
    }

    EpollLoop m_loop;
    testsupport::TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

TEST_F(SettingsFileDlgTest, UnreadableFileIsSetAsideAndTheDefaultsAreUsed) {
    const std::string broken =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HEAD>\r\n<Tolvisk>\r\n<Output>\r\n"
        "<Output_Server_IP>caster.example.net</Output_Server_IP>\r\n"
        "<Output_Server_Mountpoint>MNT7\r\n</Output>\r\n</Tolvisk>\r\n</HEAD>\r\n";
    struct Case {
        const char* name;
        std::string aside;   // the name it is set aside as
        std::string reason;  // in the box
    };
    const std::vector<Case> cases = {
        {"first", ".bad", "第7行第3列：Start-end tags mismatch"},
        {"an earlier one is kept", ".bad.1", "第7行第3列：Start-end tags mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the recorder makes each pass check only the box its own Open raised.
        m_boxes.Clear();
        testsupport::WriteFile(Path(), broken);
        auto dlg = Open();
        EXPECT_EQ(testsupport::ReadFile(Path() + c.aside), broken);
        // The original name no longer exists, so the broken file was renamed rather than copied,
        // and opening wrote nothing in its place.
        EXPECT_FALSE(std::filesystem::exists(Path())) << "nothing is written before a save";
        EXPECT_EQ(m_boxes.Texts(),
                  std::vector<std::string>{"读取设置文件" + Path() + "失败（" + c.reason +
                                           "），已将其改名为" + Path() + c.aside +
                                           "，现使用默认设置，请检查！"});
        // The file did name a server host, yet the field is empty, so nothing from the unreadable
        // file is taken, not even the part before the error.
        EXPECT_EQ(dlg->m_strOutputServerIP, "") << "the defaults, not a part of the file";
        EXPECT_EQ(dlg->m_strOutputServerPort, "8000");

        // Once the broken file is out of the way, a save creates a new file at Path() that must
        // load back. Removing it leaves only the set-aside files before the next pass writes the
        // broken file again.
        dlg->OnOptionClicked();  // a save now writes a file of its own beside the set-aside one
        settings::StelvaneSettings saved;
        EXPECT_TRUE(settings::LoadSettingsFile(Path(), saved));
        std::filesystem::remove(Path());
    }
}

// With ".bad" and ".bad.1" through ".bad.1000" all present, no rename is possible. Opening must
// say so in its one box, and the save that follows must leave the foreign file untouched without
// raising another box.
TEST_F(SettingsFileDlgTest, AFileThatCannotBeSetAsideIsNeverSavedOver) {
    testsupport::WriteFile(Path(), "not ours");
    // Every name it could take is taken by an earlier one.
    testsupport::WriteFile(Path() + ".bad", "");
    for (int n = 1; n <= 1000; ++n)
        testsupport::WriteFile(Path() + ".bad." + std::to_string(n), "");
    auto dlg = Open();
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].find("也无法将其改名"), std::string::npos) << m_boxes.Texts()[0];
    m_boxes.Clear();
    dlg->OnOptionClicked();
    EXPECT_EQ(testsupport::ReadFile(Path()), "not ours");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// "abc" is not a number and 99999 is above 65535. Neither stops loading with a box: each becomes a
// red receive line, and the member keeps the text exactly as the file had it.
TEST_F(SettingsFileDlgTest, UnusableValuesAreRedLinesAndStillUsedAsTheyAre) {
    testsupport::WriteFile(
        Path(),
        "<HEAD><Tolvisk><Input><CommType>2</CommType><Network_Port>abc</Network_Port></Input>"
        "<Output><Output_Server_IP>caster.example.net</Output_Server_IP>"
        "<Output_Server_Port>99999</Output_Server_Port></Output></Tolvisk></HEAD>");
    auto dlg = Open();
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(RedLines(*dlg), (std::vector<std::string>{
                                  "Stelvane.cfg：Network_Port abc 不是端口号（1–65535）",
                                  "Stelvane.cfg：Output_Server_Port 99999 不是端口号（1–65535）",
                              }));
    EXPECT_EQ(dlg->m_strNetworkPort, "abc");
    EXPECT_EQ(dlg->m_strOutputServerPort, "99999");
}

// TakeSettings stands for settings arriving from elsewhere. It must update the controls, survive
// the next control-to-member exchange, and write both the settings file and the extra settings
// file.
TEST_F(SettingsFileDlgTest, TakenSettingsAreShownKeptByStartsExchangeAndSaved) {
    auto dlg = Open();
    // Starting from the dialog's own members leaves every field not set below at its current
    // value, so the whole-struct comparisons further down check all fields.
    settings::StelvaneSettings values = dlg->SettingsFromMembers();
    values.nCommType = 2;
    values.strNetworkIP = "10.0.0.2";
    values.strNetworkPort = "5000";
    values.strOutputServerIP = "caster.example";
    values.strOutputServerPort = "2101";
    values.strOutputServerUser = "base";
    values.strOutputServerPassword = "pw";
    values.strOutputServerMountpoint = "NEW";
    values.bHex = 0;
    settings::ExtraSettings extra;
    extra.strMainProtocol = "ntrip2";
    extra.web.bEnabled = 1;
    extra.web.strPassword = "console secret";

    dlg->TakeSettings(values, extra);

    EXPECT_EQ(dlg->GetDlgItem(IDC_OUTPUT_MOUNTPOINT)->GetWindowText(), "NEW");
    EXPECT_EQ(dlg->GetDlgItem(IDC_NETWORK_IP)->GetWindowText(), "10.0.0.2");
    // Start reads the controls first: they hand back what was taken.
    dlg->UpdateData(TRUE);
    EXPECT_EQ(dlg->SettingsFromMembers(), values);

    settings::StelvaneSettings saved;
    ASSERT_TRUE(settings::LoadSettingsFile(Path(), saved));
    EXPECT_EQ(saved, values);
    settings::ExtraSettings savedExtra;
    ASSERT_EQ(settings::LoadExtraSettingsFile(m_dir.Str() + "/" + settings::kExtraSettingsFileName,
                                              savedExtra),
              settings::ExtraLoadResult::kLoaded);
    EXPECT_EQ(savedExtra.strMainProtocol, "ntrip2");
    EXPECT_EQ(savedExtra.web.bEnabled, 1);
    // The stored web password is a hash, not the typed text: PasswordMatchesHash checks it against
    // the plain password. The dialog's in-memory copy must hold the same hash.
    EXPECT_TRUE(settings::PasswordMatchesHash(savedExtra.web.strPassword, "console secret"));
    EXPECT_EQ(dlg->m_extraSettings.web.strPassword, savedExtra.web.strPassword);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
