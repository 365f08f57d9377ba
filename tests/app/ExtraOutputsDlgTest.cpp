// The extra outputs in the main dialog without sockets: their dialog (edits while stopped,
// locked while running, live rows, its tabs, the link options and the local outputs),
// their settings file beside Stelvane.cfg, and the port name Stelvane.cfg keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ExtraOutputsDlg.h"
#include "app/ExtraOutputsResource.h"
#include "app/LinkDlg.h"
#include "app/LinkResource.h"
#include "app/LocalOutputsResource.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "controls/Button.h"
#include "controls/ComboBox.h"
#include "controls/Edit.h"
#include "controls/TabCtrl.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "platform/Text.h"
#include "settings/PasswordHash.h"
#include "settings/StelvaneSettings.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/ViewFactoryScope.h"

namespace {

using namespace platform;
using namespace app;
using namespace std::chrono_literals;
using uplink::ExtraUplink;

class ExtraOutputsDlgTest : public ::testing::Test {
  protected:
    void SetUp() override { SetProgramDirectory(m_dir.Str()); }

    std::unique_ptr<CStelvaneDlg> Open(std::vector<std::string> ports = {}) {
        auto dlg = std::make_unique<CStelvaneDlg>(&m_loop);
        dlg->m_listSerialPorts = [ports] { return ports; };
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    std::string PathOf(const char* name) const { return m_dir.Str() + "/" + name; }

    static settings::ExtraOutputSettings Stored(const char* host) {
        settings::ExtraOutputSettings o;
        o.strHost = host;
        o.strUser = "bob";
        o.strPassword = "pw";
        o.strMountpoint = "MNT2";
        o.strProtocol = "ntrip2";
        return o;
    }
    static CControl& Item(CDialog& dlg, std::size_t row, ExtraField field) {
        return *dlg.GetDlgItem(ExtraControlId(row, field));
    }

    EpollLoop m_loop;
    testsupport::TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

// Opening the extra outputs from the main dialog, editing row 0 and pressing OK must write only
// the extra settings file; Stelvane.cfg, written just before, must come out unchanged.
TEST_F(ExtraOutputsDlgTest, ButtonOpensTheDialogWhoseEditsAreStoredApartFromStelvaneCfg) {
    auto dlg = Open();
    dlg->OnOptionClicked();  // writes Stelvane.cfg
    // This snapshot is taken after the explicit write and compared byte for byte at the end of the
    // test.
    const std::string mainFile = testsupport::ReadFile(PathOf(settings::kSettingsFileName));
    EXPECT_EQ(dlg->GetDlgItem(IDC_EXTRA_OUTPUTS)->GetWindowText(), "连接选项…");

    bool editable = false, passwordMasked = false;
    // The callback runs on the extra outputs dialog once the button click below shows it, so it
    // must be registered before that click; the flags it sets are read only after the click
    // returns.
    testsupport::ViewFactoryScope views([&](CDialog& shown) {
        editable = Item(shown, 0, ExtraField::kHost).IsWindowEnabled();
        passwordMasked = static_cast<CEdit&>(Item(shown, 0, ExtraField::kPassword)).IsPassword();
        // Checking the enabled box makes row 0 count; the host, typed with spaces around it, is
        // expected back trimmed.
        static_cast<CButton&>(Item(shown, 0, ExtraField::kEnabled)).UserClick();
        static_cast<CEdit&>(Item(shown, 0, ExtraField::kHost)).UserSetText(" caster.example.net ");
        static_cast<CEdit&>(Item(shown, 0, ExtraField::kPassword)).UserSetText("secret");
        static_cast<CEdit&>(Item(shown, 0, ExtraField::kMountpoint)).UserSetText("MNT2");
        // Protocol entry 1 is expected to be stored as "ntrip2".
        static_cast<CComboBox&>(Item(shown, 0, ExtraField::kProtocol)).UserSelect(1);
        shown.ControlNotified(IDOK, BN_CLICKED);
    });
    dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
    EXPECT_TRUE(editable);
    EXPECT_TRUE(passwordMasked);

    settings::ExtraSettings stored;
    ASSERT_EQ(settings::LoadExtraSettingsFile(PathOf(settings::kExtraSettingsFileName), stored),
              settings::ExtraLoadResult::kLoaded);
    // Only row 0 got any text, so exactly one output is expected in the file.
    ASSERT_EQ(stored.outputs.size(), 1u) << "empty rows are not stored";
    EXPECT_EQ(stored.outputs[0].bEnabled, 1);
    EXPECT_EQ(stored.outputs[0].strHost, "caster.example.net");
    EXPECT_EQ(stored.outputs[0].strPassword, "secret");
    EXPECT_EQ(stored.outputs[0].strProtocol, "ntrip2");
    // The main dialog's copy must match what the file holds, so the two cannot drift apart after
    // OK.
    EXPECT_TRUE(dlg->m_extraSettings == stored);
    EXPECT_TRUE(testsupport::ReadFile(PathOf(settings::kSettingsFileName)) == mainFile)
        << "Stelvane.cfg stays byte for byte";
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Runs one dialog stopped and then running against the same live ExtraOutputs: row fields and the
// link option controls are enabled only while stopped, while the state and sent columns follow the
// live outputs in both passes.
TEST_F(ExtraOutputsDlgTest, FieldsAreLockedWhileRunningAndRowsShowTheOutputsLive) {
    ExtraOutputs live(m_loop);
    // Row 1's empty host is what makes it show the not-enabled state instead of the stopped one.
    live.Configure({Stored("127.0.0.1"), Stored("")});
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        settings::ExtraSettings values;
        values.outputs = {Stored("127.0.0.1"), Stored("")};
        // Each pass builds its own dialog from fresh values; only the running flag differs between
        // passes.
        CExtraOutputsDlg dlg(values, &live, running, &m_loop);
        ASSERT_TRUE(dlg.Create());
        for (ExtraField field : {ExtraField::kEnabled, ExtraField::kHost, ExtraField::kPassword,
                                 ExtraField::kProtocol, ExtraField::kTls}) {
            EXPECT_EQ(Item(dlg, 0, field).IsWindowEnabled(), !running);
        }
        for (int id : {IDC_OPTIONS_INPUT_VERSION, IDC_OPTIONS_MAIN_TLS, IDC_OPTIONS_CA_FILE}) {
            EXPECT_EQ(dlg.GetDlgItem(id)->IsWindowEnabled(), !running) << id;
        }
        EXPECT_EQ(Item(dlg, 0, ExtraField::kState).GetWindowText(), "状态: 未运行");
        EXPECT_EQ(Item(dlg, 0, ExtraField::kSent).GetWindowText(), "已发送: 0");
        EXPECT_EQ(Item(dlg, 1, ExtraField::kState).GetWindowText(), "状态: 未启用")
            << "a row without a host runs nothing";
        // Starting the live outputs and then sending the row timer by hand refreshes the state
        // column; Stop comes before the next pass so that pass starts from the stopped texts
        // again.
        live.Start();
        dlg.SendMessage(WM_TIMER, IDT_EXTRA_ROWS);
        EXPECT_EQ(Item(dlg, 0, ExtraField::kState).GetWindowText(), "状态: 等待输入数据");
        live.Stop();

        // The host is typed even while the fields are locked; OK must then still hand back the
        // values the run was started with.
        static_cast<CEdit&>(Item(dlg, 0, ExtraField::kHost)).UserSetText("changed");
        dlg.ControlNotified(IDOK, BN_CLICKED);
        EXPECT_EQ(dlg.Outputs()[0].strHost, running ? "127.0.0.1" : "changed")
            << "a run's outputs cannot change under it";
        // The window is destroyed before the next pass builds a new dialog on the same loop.
        dlg.DestroyWindow();
    }
}

// Cancel discards every option, while OK stores them in the extra settings file, where a newly
// opened main dialog finds them. Cancel runs first, so both cases start with nothing stored; run
// after ok, its restart would read the ok case's values.
TEST_F(ExtraOutputsDlgTest, OptionsAreStoredOnOkDiscardedOnCancelAndReadAfterARestart) {
    struct Case {
        const char* name;
        int button;
        settings::ExtraSettings expected;
    };
    // The values the callback's clicks and texts are expected to produce; the CA path is stored
    // without the spaces typed around it.
    settings::ExtraSettings chosen;
    chosen.nInputNtripVersion = 2;
    chosen.bInputTls = 1;
    chosen.strMainProtocol = "ntrip2";
    chosen.bMainTls = 1;
    chosen.strCaFile = "/etc/stelvane/private-ca.pem";
    chosen.outputs = {Stored("caster.example.net")};
    chosen.outputs[0].bTls = 1;
    const std::vector<Case> cases = {
        {"cancel", IDCANCEL, settings::ExtraSettings{}},
        {"ok", IDOK, chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto dlg = Open();
            testsupport::ViewFactoryScope views([&](CDialog& shown) {
                static_cast<CComboBox&>(*shown.GetDlgItem(IDC_OPTIONS_INPUT_VERSION)).UserSelect(1);
                static_cast<CButton&>(*shown.GetDlgItem(IDC_OPTIONS_INPUT_TLS)).UserClick();
                // Main protocol entry 2 is expected as "ntrip2" in strMainProtocol, and the
                // restarted dialog shows it as selection 2 after OK and 0 after cancel.
                static_cast<CComboBox&>(*shown.GetDlgItem(IDC_OPTIONS_MAIN_PROTOCOL)).UserSelect(2);
                static_cast<CButton&>(*shown.GetDlgItem(IDC_OPTIONS_MAIN_TLS)).UserClick();
                static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_CA_FILE))
                    .UserSetText(" /etc/stelvane/private-ca.pem ");
                static_cast<CEdit&>(Item(shown, 0, ExtraField::kHost))
                    .UserSetText("caster.example.net");
                static_cast<CEdit&>(Item(shown, 0, ExtraField::kUser)).UserSetText("bob");
                static_cast<CEdit&>(Item(shown, 0, ExtraField::kPassword)).UserSetText("pw");
                static_cast<CEdit&>(Item(shown, 0, ExtraField::kMountpoint)).UserSetText("MNT2");
                static_cast<CComboBox&>(Item(shown, 0, ExtraField::kProtocol)).UserSelect(1);
                static_cast<CButton&>(Item(shown, 0, ExtraField::kEnabled)).UserClick();
                static_cast<CButton&>(Item(shown, 0, ExtraField::kTls)).UserClick();
                shown.ControlNotified(c.button, BN_CLICKED);
            });
            dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
            EXPECT_TRUE(dlg->m_extraSettings == c.expected);
        }
        // A new dialog, as after a restart, reads them from the file and shows them again.
        auto restarted = Open();
        EXPECT_TRUE(restarted->m_extraSettings == c.expected);
        int mainProtocol = -1;
        // The restarted dialog is only looked at and then cancelled, so the stored values it
        // checks are not changed by it.
        testsupport::ViewFactoryScope views([&](CDialog& shown) {
            mainProtocol =
                static_cast<CComboBox&>(*shown.GetDlgItem(IDC_OPTIONS_MAIN_PROTOCOL)).GetCurSel();
            shown.ControlNotified(IDCANCEL, BN_CLICKED);
        });
        restarted->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
        EXPECT_EQ(mainProtocol, c.button == IDOK ? 2 : 0);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Two passes over one main dialog: the first types a password and the second leaves the field
// empty, and both must end with the same argon2id hash stored and no plain text in the file.
TEST_F(ExtraOutputsDlgTest, TheConsoleGroupSwitchesTheConsoleOnAndKeepsOnlyThePasswordsHash) {
    struct Case {
        const char* name;
        const char* typedPassword;  // "" leaves the stored one
    };
    const Case cases[] = {{"typed", "s3cret"}, {"left empty", ""}};
    auto dlg = Open();
    std::string hash;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "?" makes a callback that never ran fail the check for an empty field.
        std::string shownPassword = "?";
        testsupport::ViewFactoryScope views([&](CDialog& shown) {
            shownPassword = shown.GetDlgItem(IDC_OPTIONS_WEB_PASSWORD)->GetWindowText();
            auto& enabled = static_cast<CButton&>(*shown.GetDlgItem(IDC_OPTIONS_WEB_ENABLED));
            // The box is clicked only while unchecked because the second pass finds it checked
            // from the first OK, and a click would turn the console off.
            if (enabled.GetCheck() == 0) enabled.UserClick();
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_WEB_LISTEN))
                .UserSetText(" 0.0.0.0:8421 ");
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_WEB_USER)).UserSetText("station");
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_WEB_PASSWORD))
                .UserSetText(c.typedPassword);
            shown.ControlNotified(IDOK, BN_CLICKED);
        });
        dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
        EXPECT_EQ(shownPassword, "") << "a password is never shown";
        const settings::WebSettings& web = dlg->m_extraSettings.web;
        EXPECT_EQ(web.bEnabled, 1);
        // The listen address typed with spaces around it is expected trimmed.
        EXPECT_EQ(web.strListen, "0.0.0.0:8421");
        EXPECT_EQ(web.strUser, "station");
        // rfind at position 0 is a prefix test: the stored value must begin with the argon2id
        // marker.
        EXPECT_EQ(web.strPassword.rfind("$argon2id$", 0), 0u) << web.strPassword;
        // The first pass records the hash; the second pass, with an empty field, must leave it as
        // it was.
        if (hash.empty()) hash = web.strPassword;
        EXPECT_EQ(web.strPassword, hash) << "an empty field keeps the password";
        const std::string file = testsupport::ReadFile(PathOf(settings::kExtraSettingsFileName));
        // The typed password must not appear anywhere in the stored file.
        EXPECT_EQ(file.find("s3cret"), std::string::npos) << "the password in the clear";
    }
}

// Each case's OK either stores the alert fields or refuses them with exactly one box; a refused
// case is then cancelled, so the file keeps the previous case's values, which is why the expected
// value stays at taken until the last case.
TEST_F(ExtraOutputsDlgTest, TheAlertsGroupTakesOnlyUsableFields) {
    struct Case {
        const char* name;
        const char* after;
        const char* command;
        const char* webhook;
        const char* box;                 // "": taken
        settings::AlertSettings stored;  // what the file holds after the case
    };
    // The first case's fields as stored: 300 seconds and the command and webhook without their
    // surrounding spaces.
    const settings::AlertSettings taken{300, "notify --to 'ops desk'", "https://h.example/x"};
    // In the last case, 120 seconds with both command and webhook empty is expected to store
    // default AlertSettings, so the seconds alone are not kept.
    const Case cases[] = {
        {"usable fields, trimmed", " 300 ", " notify --to 'ops desk' ", " https://h.example/x ", "",
         taken},
        {"seconds that are no number", "2m", "", "", "告警秒数应为1到604800之间的整数，请检查！",
         taken},
        {"zero seconds", "0", "", "", "告警秒数应为1到604800之间的整数，请检查！", taken},
        {"an open quote", "60", "notify 'ops", "", "告警命令的引号不成对，请检查！", taken},
        {"a webhook that is no web address", "60", "", "ftp://h/x",
         "告警Webhook应以http://或https://开头，请检查！", taken},
        {"everything cleared: no alerts", "120", "", "", "", {}},
    };
    auto dlg = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared per case, so the callback's refusal check and the comparison below see
        // only this case's boxes.
        m_boxes.Clear();
        testsupport::ViewFactoryScope views([&](CDialog& shown) {
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_ALERT_AFTER)).UserSetText(c.after);
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_ALERT_COMMAND))
                .UserSetText(c.command);
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_ALERT_WEBHOOK))
                .UserSetText(c.webhook);
            shown.ControlNotified(IDOK, BN_CLICKED);
            // A refused field keeps the dialog open: it is then cancelled.
            if (!m_boxes.Texts().empty()) shown.ControlNotified(IDCANCEL, BN_CLICKED);
        });
        dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
        const std::vector<std::string> boxes = m_boxes.Texts();
        // An empty expected box text means OK must show no box at all.
        if (std::string(c.box).empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        }
        settings::ExtraSettings stored;
        ASSERT_EQ(settings::LoadExtraSettingsFile(PathOf(settings::kExtraSettingsFileName), stored),
                  settings::ExtraLoadResult::kLoaded);
        // Both the file and the main dialog's copy must hold the expected alerts.
        EXPECT_TRUE(stored.alerts == c.stored);
        EXPECT_TRUE(dlg->m_extraSettings.alerts == c.stored);
    }
}

// The first case stores the recording group; in the second, "a week" is no number, and both stored
// values, 7 and 3, are expected to remain, including the monument for which 12 was typed.
TEST_F(ExtraOutputsDlgTest, TheRecordingGroupIsStoredAndBadNumbersKeepTheStoredOnes) {
    struct Case {
        const char* name;
        const char* keepDays;
        const char* monument;
        int expectedDays;
        int expectedMonument;
    } cases[] = {
        {"numbers taken", " 7 ", "3", 7, 3},
        {"not numbers: the stored values stay", "a week", "12", 7, 3},
    };
    auto dlg = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ViewFactoryScope views([&](CDialog& shown) {
            auto& raw = static_cast<CButton&>(*shown.GetDlgItem(IDC_OPTIONS_REC_RAW));
            // Clicked only while unchecked, because the second case finds the box checked from the
            // first case's OK.
            if (raw.GetCheck() == 0) raw.UserClick();
            // Period entry 1 is expected as "day"; the RINEX period is not touched here and is
            // also expected as "day".
            static_cast<CComboBox&>(*shown.GetDlgItem(IDC_OPTIONS_REC_RAW_PERIOD)).UserSelect(1);
            auto& rinex = static_cast<CButton&>(*shown.GetDlgItem(IDC_OPTIONS_REC_RINEX));
            if (rinex.GetCheck() == 0) rinex.UserClick();
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_REC_KEEP_DAYS))
                .UserSetText(c.keepDays);
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_REC_MONUMENT))
                .UserSetText(c.monument);
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_REC_DIR)).UserSetText(" /srv/rec ");
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_OPTIONS_REC_STATION)).UserSetText("BJFS");
            shown.ControlNotified(IDOK, BN_CLICKED);
        });
        dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
        const settings::RecordingSettings& r = dlg->m_extraSettings.recording;
        EXPECT_EQ(r.bRaw, 1);
        EXPECT_EQ(r.strPeriod, "day");
        EXPECT_EQ(r.bRinex, 1);
        EXPECT_EQ(r.strRinexPeriod, "day");
        EXPECT_EQ(r.nKeepDays, c.expectedDays);
        // No field of the group is typed for nKeepMB, so 2048 is expected as the value it already
        // has.
        EXPECT_EQ(r.nKeepMB, 2048);
        EXPECT_EQ(r.nMonument, c.expectedMonument);
        EXPECT_EQ(r.strDir, "/srv/rec");
        EXPECT_EQ(r.strStation, "BJFS");
        settings::ExtraSettings read;
        ASSERT_EQ(settings::LoadExtraSettingsFile(PathOf(settings::kExtraSettingsFileName), read),
                  settings::ExtraLoadResult::kLoaded);
        // The file read back must equal the main dialog's copy of the group.
        EXPECT_TRUE(read.recording == r) << "stored in StelvaneExtra.cfg";
    }
}

// ExtraStateText turns an uplink status into the state column's text, giving the end of a wait as
// a local wall-clock time computed from the given now.
TEST_F(ExtraOutputsDlgTest, StateColumnTexts) {
    using State = ExtraUplink::State;
    using Failure = ExtraUplink::Failure;
    // A local time stamp: the wait's end is shown at the wall clock's 12:00:00 + wait.
    std::tm noon{};
    // mktime reads these fields as local time, so now is 12:00:00 local in any time zone; the date
    // fields only need to form a valid day for mktime.
    noon.tm_year = 126;
    noon.tm_mon = 11;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    // -1 lets mktime decide whether daylight saving applies, so the hour is not shifted by one.
    noon.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&noon));
    struct Case {
        State state;
        Failure failure;
        std::chrono::seconds retryIn;
        const char* text;
    };
    // A failure shows only while waiting: connecting after a refusal gives the plain connecting
    // text, and a lost connection shows only the end time. Worked ends: 12:00:00 plus 110 s is
    // 12:01:50, plus 55 s is 12:00:55, plus 900 s is 12:15:00.
    const Case cases[] = {
        {State::kStopped, Failure::kNone, 0s, "状态: 未运行"},
        {State::kAwaitingData, Failure::kNone, 0s, "状态: 等待输入数据"},
        {State::kConnecting, Failure::kRefused, 0s, "状态: 正在连接"},
        {State::kLoggingIn, Failure::kNone, 0s, "状态: 正在登录"},
        {State::kConnected, Failure::kNone, 0s, "状态: 已连接"},
        {State::kWaiting, Failure::kRefused, 110s, "状态: 被拒绝，等待至12:01:50"},
        {State::kWaiting, Failure::kUnreachable, 55s, "状态: 连接失败，等待至12:00:55"},
        {State::kWaiting, Failure::kLost, 900s, "状态: 等待至12:15:00"},
    };
    for (const Case& c : cases) {
        // Each status starts from its defaults, with only state, last failure and retry delay set
        // per case.
        ExtraUplink::Status status;
        status.state = c.state;
        status.lastFailure = c.failure;
        status.retryIn = c.retryIn;
        EXPECT_EQ(ExtraStateText(status, now), c.text);
    }
}

// A truncated XML file must be renamed with .bad appended, reported in a single box that names the
// new path, and replaced by empty settings, with no new file written until a save.
TEST_F(ExtraOutputsDlgTest, UnreadableExtraFileIsSetAsideWithAWarningNamingIt) {
    const std::string path = PathOf(settings::kExtraSettingsFileName);
    testsupport::WriteFile(path, "<StelvaneExtra><Outputs>");
    auto dlg = Open();
    EXPECT_TRUE(dlg->m_extraSettings.outputs.empty());
    // The set-aside file keeps the unreadable bytes exactly as written.
    EXPECT_EQ(testsupport::ReadFile(path + ".bad"), "<StelvaneExtra><Outputs>");
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "读取设置文件失败，已将其改名为" + path + ".bad，请检查！");
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before a save";
}

// A password typed by hand into the file loads as plain text; the first save replaces it by a hash
// that verifies against that text, and a second save must not write the file again.
TEST_F(ExtraOutputsDlgTest, TheConsolePasswordIsHashedOnceAndKeptHashed) {
    const std::string path = PathOf(settings::kExtraSettingsFileName);
    testsupport::WriteFile(path,
                           "<StelvaneExtra><Web><Password>hand typed</Password></Web>"
                           "</StelvaneExtra>");
    auto dlg = Open();
    EXPECT_EQ(dlg->m_extraSettings.web.strPassword, "hand typed");
    dlg->SaveExtraSettings();  // as every Start does
    const std::string hash = dlg->m_extraSettings.web.strPassword;
    EXPECT_TRUE(settings::PasswordMatchesHash(hash, "hand typed")) << hash;
    EXPECT_NE(testsupport::ReadFile(path).find("<Password>" + hash + "</Password>"),
              std::string::npos);

    // An unchanged inode number across the second save is taken as that save not writing the file.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    dlg->SaveExtraSettings();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the next Start writes nothing";
    EXPECT_EQ(dlg->m_extraSettings.web.strPassword, hash);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A port picked from the list is stored by the name before its bracket, "COM33" for "COM33
// (/dev/ttyUSB0)", and shown again as that list entry; text matching no entry is stored and shown
// exactly as typed.
TEST_F(ExtraOutputsDlgTest, StelvaneCfgKeepsThePortByItsName) {
    const std::vector<std::string> ports = {"COM1 (/dev/ttyS0)", "COM33 (/dev/ttyUSB0)",
                                            "COM34 (/dev/ttyUSB1)"};
    struct Case {
        const char* name;
        std::string chosen;  // the port field's text when saved
        std::string stored;  // COM_Port in the file
        std::string shown;   // the field after the file is read by a new dialog
    };
    const Case cases[] = {
        {"a list entry is stored by its name", "COM33 (/dev/ttyUSB0)", "COM33",
         "COM33 (/dev/ttyUSB0)"},
        {"a typed device path as typed", "/dev/pts/7", "/dev/pts/7", "/dev/pts/7"},
        {"a typed port name as typed", "COM3", "COM3", "COM3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = Open(ports);
        // UpdateData(FALSE) moves m_strComPort into the port field, whose text is what gets saved.
        dlg->m_strComPort = c.chosen;
        dlg->UpdateData(FALSE);
        dlg->OnOptionClicked();
        settings::StelvaneSettings read;
        ASSERT_TRUE(settings::LoadSettingsFile(PathOf(settings::kSettingsFileName), read));
        EXPECT_EQ(read.strComPort, c.stored);
        // The reopened dialog gets the same port list, so it can map a stored name back to its
        // full list entry.
        auto reopened = Open(ports);
        EXPECT_EQ(reopened->GetDlgItem(IDC_COM_PORT)->GetWindowText(), c.shown);
    }
    // A file of an earlier build holds the list text: it still selects the port.
    settings::StelvaneSettings old;
    ASSERT_TRUE(settings::LoadSettingsFile(PathOf(settings::kSettingsFileName), old));
    old.strComPort = "COM34 (/dev/ttyUSB1)";
    ASSERT_TRUE(settings::SaveSettingsFile(PathOf(settings::kSettingsFileName), old));
    auto dlg = Open(ports);
    EXPECT_EQ(dlg->m_comboComPort.GetCurSel(), 2);
}

// Each group stands on its tab; a field that OK refuses is named with its tab shown.
TEST_F(ExtraOutputsDlgTest, OptionsStandOnTabsAndOkShowsTheTabOfARefusedField) {
    struct Case {
        const char* name;
        int field;
        const char* text;
        int page;  // where the refusal is shown
        const char* box;
    };
    // The listen field of local row 0, refused when its address has no port.
    const int listen = LocalControlId(0, LocalField::kListen);
    const Case cases[] = {
        {"GGA every 0 s", IDC_OPTIONS_GGA_EVERY, "0", kPageInput,
         "GGA间隔应为1到3600之间的整数，请检查！"},
        {"a GGA position that is none", IDC_OPTIONS_GGA_POSITION, "north", kPageInput,
         "GGA固定位置应为\"纬度,经度,椭球高\"，请检查！"},
        {"a caster listening without a port", listen, "0.0.0.0", kPageLocal,
         "本地输出 1: 监听无效，请检查！"},
        {"alerts after no number", IDC_OPTIONS_ALERT_AFTER, "x", kPageConsole,
         "告警秒数应为1到604800之间的整数，请检查！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        // A fresh dialog per case, with no live outputs and not running, so every field can be
        // edited.
        CExtraOutputsDlg dlg({}, nullptr, false, &m_loop);
        ASSERT_TRUE(dlg.Create());
        // The dialog opens on the outputs page: only that page's controls and OK are visible, and
        // every other page's controls are hidden.
        EXPECT_EQ(dlg.TabPage(), kPageOutputs);
        for (const auto& [id, visible] :
             std::vector<std::pair<int, bool>>{{ExtraControlId(0, ExtraField::kHost), true},
                                               {IDC_OPTIONS_GGA_EVERY, false},
                                               {listen, false},
                                               {IDC_OPTIONS_REC_DIR, false},
                                               {IDOK, true}}) {
            EXPECT_EQ(bool(dlg.GetDlgItem(id)->IsWindowVisible()), visible) << id;
        }
        // Switching to the recording page first means each refusal must move the tab away from it
        // to the refused field's own page.
        static_cast<CTabCtrl&>(*dlg.GetDlgItem(IDC_OPTIONS_TABS)).UserSelect(kPageRecording);
        EXPECT_TRUE(dlg.GetDlgItem(IDC_OPTIONS_REC_DIR)->IsWindowVisible());
        EXPECT_FALSE(dlg.GetDlgItem(ExtraControlId(0, ExtraField::kHost))->IsWindowVisible());

        // The field is typed while its page is hidden; the cast assumes every case's field is an
        // edit control.
        static_cast<CEdit&>(*dlg.GetDlgItem(c.field)).UserSetText(c.text);
        dlg.ControlNotified(IDOK, BN_CLICKED);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(dlg.TabPage(), c.page);
        EXPECT_TRUE(dlg.GetDlgItem(c.field)->IsWindowVisible());
        dlg.DestroyWindow();
    }
}

// LinkOptionsOf checks the link fields' texts; on a refusal it returns nothing and points invalid
// at the field's label, and otherwise returns the given output with the link options taken from
// the fields.
TEST_F(ExtraOutputsDlgTest, LinkFieldsAreTakenAsTheSettingsFileReadsThem) {
    struct Case {
        const char* name;
        LinkFields fields;
        const char* invalid;  // the refused field's label; null: taken
    };
    // The final checks below read these values back as wait for RTCM 1, backup 2 the bracketed
    // IPv6 address with its port, failover after 60 and return after 900.
    const LinkFields good{1, "30", " backup.example.net:2101 ", "[2001:db8::1]:2102", "60", "900"};
    // with copies good and applies one change, so each case differs from the accepted fields only
    // where its name says.
    const auto with = [&](auto change) {
        LinkFields f = good;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"every field", good, nullptr},
        {"no backups, never log out", with([](LinkFields& f) {
             f.strBackup1 = f.strBackup2 = "";
             f.strIdleLogout = "0";
         }),
         nullptr},
        {"idle logout not a number", with([](LinkFields& f) { f.strIdleLogout = "-5"; }),
         "无数据注销(秒)"},
        {"a backup without a port",
         with([](LinkFields& f) { f.strBackup1 = "backup.example.net"; }), "备用Caster 1"},
        {"a backup with a bad port", with([](LinkFields& f) { f.strBackup2 = "h:70000"; }),
         "备用Caster 2"},
        {"failover after 0 s", with([](LinkFields& f) { f.strFailoverAfter = "0"; }),
         "失败后切换(秒)"},
        {"return after more than a day", with([](LinkFields& f) { f.strReturnAfter = "86401"; }),
         "尝试返回间隔(秒)"},
    };
    // One output for every case, so the check on strHost shows the options are applied to a copy
    // that keeps its other fields.
    settings::ExtraOutputSettings output = Stored("caster.example.net");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* invalid = nullptr;
        const auto taken = LinkOptionsOf(c.fields, output, invalid);
        if (c.invalid) {
            EXPECT_FALSE(taken);
            EXPECT_STREQ(invalid, c.invalid);
            // A refused case has no result to inspect, so the remaining checks are skipped.
            continue;
        }
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->strHost, "caster.example.net") << "the rest of the output stays";
        // Round-tripping through LinkFieldsOf gives back the backup without the spaces it was
        // typed with.
        EXPECT_EQ(LinkFieldsOf(*taken).strBackup1, platform::Trim(c.fields.strBackup1));
        // The stored idle logout is the number in its text: 30 for every field, 0 for never
        // logging out.
        EXPECT_EQ(taken->nIdleLogout, platform::AtoI(c.fields.strIdleLogout));
    }
    const char* invalid = nullptr;
    const auto taken = LinkOptionsOf(good, output, invalid);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bWaitForRtcm, 1);
    EXPECT_EQ(taken->strBackup2, "[2001:db8::1]:2102");
    EXPECT_EQ(taken->nFailoverAfter, 60);
    EXPECT_EQ(taken->nReturnAfter, 900);
}

// 链路… of the main output and of a row open the link dialog on that output's options, and
// OK of the connection options stores what it returned.
TEST_F(ExtraOutputsDlgTest, LinkButtonsEditTheMainOutputsAndEachRowsLinkOptions) {
    // The row is placed in the main dialog's settings before the options dialog opens, so that
    // dialog shows it as row 0.
    auto dlg = Open();
    dlg->m_extraSettings.outputs = {Stored("caster.example.net")};
    std::vector<std::string> opened;
    testsupport::ViewFactoryScope views([&](CDialog& shown) {
        // The same callback sees the link dialog, opened re-entrantly from within the options
        // dialog's own callback; the template id tells them apart, and the return keeps the link
        // dialog from running the options dialog's steps.
        if (shown.Template().id == IDD_LINK) {
            auto& link = static_cast<CLinkDlg&>(shown);
            opened.push_back(link.m_fields.strBackup1);
            static_cast<CEdit&>(*shown.GetDlgItem(IDC_LINK_BACKUP1))
                .UserSetText(opened.size() == 1 ? "main-backup:2101" : "row-backup:2101");
            // One click toggles the flag: the expectations below show the main output going from 0
            // to 1 and the row from 1 to 0.
            static_cast<CButton&>(*shown.GetDlgItem(IDC_LINK_WAIT_FOR_RTCM)).UserClick();
            shown.ControlNotified(IDOK, BN_CLICKED);
            return;
        }
        shown.ControlNotified(IDC_LINK_MAIN, BN_CLICKED);
        shown.ControlNotified(LinkButtonId(0), BN_CLICKED);
        shown.ControlNotified(IDOK, BN_CLICKED);
    });
    dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
    // Both link dialogs must open with an empty first backup, as neither output had one stored.
    EXPECT_EQ(opened, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(dlg->m_extraSettings.mainLink.strBackup1, "main-backup:2101");
    EXPECT_EQ(dlg->m_extraSettings.mainLink.bWaitForRtcm, 1)
        << "the main output does not unless told";
    ASSERT_EQ(dlg->m_extraSettings.outputs.size(), 1u);
    EXPECT_EQ(dlg->m_extraSettings.outputs[0].strBackup1, "row-backup:2101");
    EXPECT_EQ(dlg->m_extraSettings.outputs[0].bWaitForRtcm, 0)
        << "an extra output waits unless told";
    settings::ExtraSettings stored;
    ASSERT_EQ(settings::LoadExtraSettingsFile(PathOf(settings::kExtraSettingsFileName), stored),
              settings::ExtraLoadResult::kLoaded);
    // After OK the file must hold exactly what the main dialog's settings now hold.
    EXPECT_TRUE(stored == dlg->m_extraSettings);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A row's kind decides which fields it uses; a new row is stored with them, a stored one
// keeps what has no field here, and a field its kind uses that cannot be used is refused.
TEST_F(ExtraOutputsDlgTest, LocalRowsOfferTheFieldsOfTheirKindAndAreStored) {
    // The stored caster row sets only a mountpoint, a password and shaping messages; the shaping
    // messages have no field in this dialog and must still survive OK unchanged.
    settings::ExtraSettings values;
    settings::LocalOutputSettings caster;
    caster.strMountpoint = "BASE";
    caster.strPassword = "pw";
    caster.shaping.messages = {1005, 1077};
    values.localOutputs = {caster};
    CExtraOutputsDlg dlg(values, nullptr, false, &m_loop);
    ASSERT_TRUE(dlg.Create());
    const auto field = [&](std::size_t row, LocalField f) -> CControl& {
        return *dlg.GetDlgItem(LocalControlId(row, f));
    };
    // Builds a string of 1 or 0 for each field's enabled state in the order listen, target, baud,
    // mountpoint, max clients, TLS; "100111" thus means listen, mountpoint, max clients and TLS
    // are enabled.
    const auto enabled = [&](std::size_t row) {
        std::string s;
        for (LocalField f : {LocalField::kListen, LocalField::kTarget, LocalField::kBaud,
                             LocalField::kMountpoint, LocalField::kMaxClients, LocalField::kTls}) {
            s += field(row, f).IsWindowEnabled() ? "1" : "0";
        }
        return s;
    };
    EXPECT_EQ(field(0, LocalField::kListen).GetWindowText(), "0.0.0.0:2102");
    EXPECT_EQ(enabled(0), "100111");
    // Kind 1 enables listen and max clients, kind 2 only the target, and kind 3 target and baud;
    // the loop leaves row 1 on kind 3, which is stored as "serial".
    const std::pair<int, const char*> kinds[] = {{1, "100010"}, {2, "010000"}, {3, "011000"}};
    for (const auto& [kind, expected] : kinds) {
        static_cast<CComboBox&>(field(1, LocalField::kKind)).UserSelect(kind);
        EXPECT_EQ(enabled(1), expected) << kind;
    }
    static_cast<CButton&>(field(1, LocalField::kEnabled)).UserClick();
    // With the row enabled and a baud but no target, OK is refused; the box numbers rows from 1,
    // so row index 1 appears as 2.
    static_cast<CEdit&>(field(1, LocalField::kBaud)).UserSetText("19200");
    dlg.ControlNotified(IDOK, BN_CLICKED);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"本地输出 2: 目标无效，请检查！"});
    m_boxes.Clear();
    // The target typed with spaces around it is expected stored as "COM33".
    static_cast<CEdit&>(field(1, LocalField::kTarget)).UserSetText(" COM33 ");
    dlg.ControlNotified(IDOK, BN_CLICKED);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const auto rows = dlg.Values().localOutputs;
    // Only the caster row and the edited row hold anything, so exactly two rows are expected.
    ASSERT_EQ(rows.size(), 2u) << "empty rows are not stored";
    EXPECT_TRUE(rows[0] == caster) << "a row left alone stays as it was";
    EXPECT_EQ(rows[1].strKind, "serial");
    EXPECT_EQ(rows[1].strTarget, "COM33");
    EXPECT_EQ(rows[1].nBaud, 19200);
    EXPECT_EQ(rows[1].bEnabled, 1);
}

}  // namespace

// Pressing OK without touching any field must keep every option that has no field in this dialog,
// such as the row's backup, failover, RTCM wait and idle logout and the GGA setting, so the
// settings equal their copy from before.
TEST_F(ExtraOutputsDlgTest, OptionsOfTheFileWithoutAFieldHereSurviveAnOk) {
    auto dlg = Open();
    dlg->m_extraSettings.outputs = {Stored("caster.example.net")};
    dlg->m_extraSettings.outputs[0].strBackup1 = "backup.example.net:2101";
    dlg->m_extraSettings.outputs[0].nFailoverAfter = 60;
    dlg->m_extraSettings.outputs[0].bWaitForRtcm = 1;
    dlg->m_extraSettings.outputs[0].nIdleLogout = 30;
    dlg->m_extraSettings.strGga = "stream";
    const settings::ExtraSettings before = dlg->m_extraSettings;
    testsupport::ViewFactoryScope views(
        [&](CDialog& shown) { shown.ControlNotified(IDOK, BN_CLICKED); });
    dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
    EXPECT_TRUE(dlg->m_extraSettings == before);
}
