// The shaping dialog: its fields to options and back, a field that cannot be used named in a
// box with the dialog left open, and 整形… of the connection options storing what it set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/ExtraOutputsDlg.h"
#include "app/ExtraOutputsResource.h"
#include "app/ShapingDlg.h"
#include "app/ShapingResource.h"
#include "app/StelvaneDlg.h"
#include "controls/Button.h"
#include "controls/Edit.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "rtcm/Geodetic.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/ViewFactoryScope.h"

namespace {

using namespace platform;
using namespace app;

// Each case edits a blank set of fields and converts them with OptionsOf. An unusable case expects
// no options and the label of the field at fault. A usable one expects the options its lambda
// builds, and must survive a round trip through FieldsOf.
TEST(ShapingFields, ToOptionsAndBack) {
    struct Case {
        const char* name;
        std::function<void(ShapingFields&)> type;
        // The label is compared as text with EXPECT_STREQ, so it must match the dialog's label
        // exactly.
        const char* invalid;  // the label named, or null when the fields are taken
        std::function<void(rtcm::ShapingOptions&)> expect;
    };
    // The geodetic point is converted with ToEcef here, so the latitude, longitude and height case
    // expects exactly what that conversion gives.
    const rtcm::Geodetic wuhan{30.5283, 114.3566, 41.2};
    const rtcm::Ecef wuhanEcef = rtcm::ToEcef(wuhan);
    const Case cases[] = {
        {"nothing typed: nothing set", [](ShapingFields&) {}, nullptr,
         [](rtcm::ShapingOptions&) {}},
        {"ECEF",
         [](ShapingFields& f) { f.strPosition = "-2148744.3971 4426641.2028 4044655.8569"; },
         nullptr,
         [](rtcm::ShapingOptions& o) {
             o.setPosition = true;
             o.position = {-2148744.3971, 4426641.2028, 4044655.8569};
         }},
        {"latitude, longitude and height, kept as ECEF",
         [](ShapingFields& f) { f.strPosition = "30.5283, 114.3566, 41.2"; }, nullptr,
         [&](rtcm::ShapingOptions& o) {
             o.setPosition = true;
             o.position = wuhanEcef;
         }},
        {"a latitude beyond 90", [](ShapingFields& f) { f.strPosition = "91 10 0"; }, "位置",
         nullptr},
        {"two numbers", [](ShapingFields& f) { f.strPosition = "30 114"; }, "位置", nullptr},
        {"messages", [](ShapingFields& f) { f.strMessages = "1074 1084,1230"; }, nullptr,
         [](rtcm::ShapingOptions& o) {
             o.messages = {1074, 1084, 1230};
         }},
        {"a message that is not a number", [](ShapingFields& f) { f.strMessages = "1074 MSM"; },
         "消息", nullptr},
        {"an antenna height too large", [](ShapingFields& f) { f.strAntennaHeight = "7"; },
         "天线高(米)", nullptr},
        {"an interval of 0", [](ShapingFields& f) { f.strDescriptorEvery = "0"; }, "间隔(秒)",
         nullptr},
        {"an antenna text of 32 characters",
         [](ShapingFields& f) { f.strAntenna = std::string(32, 'A'); }, "天线", nullptr},
        {"a station ID of 4096", [](ShapingFields& f) { f.strStationId = "4096"; }, "基准站ID",
         nullptr},
        {"everything else",
         [](ShapingFields& f) {
             f.strAntenna = " LEIAR25.R4      LEIT ";
             f.strSetupId = "3";
             f.strReceiverType = "LEICA GR50";
             f.bSend1008 = 1;
             f.strStationId = "0";
             f.bMsm4 = 1;
             f.bDropOther = 1;
         },
         nullptr,
         [](rtcm::ShapingOptions& o) {
             o.setDescriptors = true;
             o.antenna = "LEIAR25.R4      LEIT";
             o.antennaSetupId = 3;
             o.receiverType = "LEICA GR50";
             o.send1008 = true;
             o.stationId = 0;
             o.msm4 = true;
             o.dropOther = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FieldsOf applied to default options yields the blank fields every case starts from. With
        // no edits, OptionsOf must give back default options, which the first case checks.
        ShapingFields fields = FieldsOf({});
        c.type(fields);
        const char* invalid = nullptr;
        const auto options = OptionsOf(fields, invalid);
        if (c.invalid) {
            EXPECT_FALSE(options);
            EXPECT_STREQ(invalid, c.invalid);
            continue;
        }
        ASSERT_TRUE(options);
        rtcm::ShapingOptions expected;
        c.expect(expected);
        // Positions agree to within 0.5e-4 metres. Copying the result's position into expected
        // afterwards lets operator== judge only the other members.
        EXPECT_NEAR(options->position.x, expected.position.x, 0.5e-4);
        EXPECT_NEAR(options->position.y, expected.position.y, 0.5e-4);
        EXPECT_NEAR(options->position.z, expected.position.z, 0.5e-4);
        expected.position = options->position;
        EXPECT_TRUE(*options == expected);
        // Shown again as typed (a position as ECEF), the fields give the same options.
        const auto again = OptionsOf(FieldsOf(*options), invalid);
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *options);
    }
}

// This fixture matches the settings file fixture: a temporary program directory, a sandboxed user
// config, and recorded boxes.
class ShapingDlgTest : public ::testing::Test {
  protected:
    void SetUp() override { SetProgramDirectory(m_dir.Str()); }

    EpollLoop m_loop;
    testsupport::TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

// Clicking the extra outputs button shows that dialog, and the view factory callback runs for each
// dialog shown. The extra outputs dialog opens output 0's shaping, then the main shaping, then
// presses OK, which stores the extra settings file checked below.
TEST_F(ShapingDlgTest, ConnectionOptionsStoreWhatEachOutputsShapingSet) {
    auto dlg = std::make_unique<CStelvaneDlg>(&m_loop);
    dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
    ASSERT_TRUE(dlg->Create());
    settings::ExtraOutputSettings output;
    output.strHost = "caster.example.net";
    output.strMountpoint = "MNT2";
    // A single output makes ShapingButtonId(0) refer to an existing row.
    dlg->m_extraSettings.outputs = {output};

    int shapingShown = 0;
    testsupport::ViewFactoryScope views([&](CDialog& shown) {
        if (dynamic_cast<CShapingDlg*>(&shown)) {
            const auto edit = [&](int id) -> CEdit& {
                return static_cast<CEdit&>(*shown.GetDlgItem(id));
            };
            // Post-increment means the first shaping dialog sees 0, and that is output 0's because
            // its button is clicked first.
            if (shapingShown++ == 0) {
                // The first: an output's. A position that cannot be used keeps it open.
                edit(IDC_SHAPING_POSITION).UserSetText("30.5 114.3");
                shown.ControlNotified(IDOK, BN_CLICKED);
                EXPECT_EQ(m_boxes.Texts().size(), 1u);
                edit(IDC_SHAPING_POSITION).UserSetText("-2148744.3971 4426641.2028 4044655.8569");
                edit(IDC_SHAPING_ANTENNA_HEIGHT).UserSetText("1.5");
                static_cast<CButton&>(*shown.GetDlgItem(IDC_SHAPING_MSM4)).UserClick();
            } else {
                // The second: the main output's.
                edit(IDC_SHAPING_STATION_ID).UserSetText("12");
            }
            shown.ControlNotified(IDOK, BN_CLICKED);
            return;
        }
        // Only the extra outputs dialog reaches here. The order of these clicks decides which
        // shaping dialog is counted first.
        shown.ControlNotified(ShapingButtonId(0), BN_CLICKED);
        shown.ControlNotified(IDC_SHAPING_MAIN, BN_CLICKED);
        shown.ControlNotified(IDOK, BN_CLICKED);
    });
    dlg->ControlNotified(IDC_EXTRA_OUTPUTS, BN_CLICKED);
    EXPECT_EQ(shapingShown, 2);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    // The one box comes from the two-number position; the later OKs with usable fields add none.
    EXPECT_EQ(m_boxes.Texts()[0], "位置无效，请检查！");

    settings::ExtraSettings stored;
    ASSERT_EQ(settings::LoadExtraSettingsFile(m_dir.Str() + "/" + settings::kExtraSettingsFileName,
                                              stored),
              settings::ExtraLoadResult::kLoaded);
    ASSERT_EQ(stored.outputs.size(), 1u);
    const rtcm::ShapingOptions& s = stored.outputs[0].shaping;
    // Output 0's shaping keeps the corrected ECEF position, the antenna height and the MSM4 tick.
    // The station ID typed into the second dialog ends up in mainShaping instead.
    EXPECT_TRUE(s.setPosition && s.msm4);
    EXPECT_DOUBLE_EQ(s.position.x, -2148744.3971);
    EXPECT_DOUBLE_EQ(s.antennaHeight, 1.5);
    EXPECT_EQ(stored.mainShaping.stationId, 12);
    // The dialog's in-memory extra settings must equal what was written, so nothing is stored that
    // the dialog does not also hold.
    EXPECT_TRUE(dlg->m_extraSettings == stored);
}

}  // namespace
