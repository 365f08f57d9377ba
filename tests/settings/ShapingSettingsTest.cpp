// The <Shaping> child of MainOutput and Output: its written form, its round trip, hand-written
// values that cannot be used, and the service's line about it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/ExtraSettings.h"
#include "settings/ShapingSettings.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using rtcm::ShapingOptions;
using settings::ExtraLoadResult;
using settings::ExtraSettings;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Sets every ShapingOptions field away from its default, so the written form and the summary cover
// each element. The antenna keeps its run of inner spaces, and the receiver type holds angle
// brackets to check escaping.
ShapingOptions Everything() {
    ShapingOptions s;
    s.messages = {1006, 1033, 1074, 1230};
    s.setPosition = true;
    // Three coordinates; written back with four decimals, as the Position element below shows.
    s.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    s.antennaHeight = 1.5432;
    s.positionEvery = 5;
    s.setDescriptors = true;
    s.antenna = "TRM59800.00     SCIS";
    s.antennaSetupId = 3;
    s.antennaSerial = "5000118376";
    s.receiverType = "SEPT <POLARX5>";
    s.firmware = "5.4.0";
    s.receiverSerial = "3056123";
    s.send1008 = true;
    s.descriptorEvery = 30;
    s.stationId = 4095;
    s.msm4 = true;
    s.dropOther = true;
    return s;
}

class ShapingSettings : public ::testing::Test {
  protected:
    // The settings file lives in m_dir, apart from the sandboxed configuration home in m_home.
    std::string Path() const { return (m_dir.Path() / settings::kExtraSettingsFileName).string(); }

    TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    TempDir m_dir;
};

TEST_F(ShapingSettings, WrittenInsideItsOutputAndReadBack) {
    ExtraSettings values;
    // The main output shapes only MSM4. The first output shapes everything, the second keeps
    // default shaping, and the local output shapes only MSM4.
    values.mainShaping.msm4 = true;
    values.outputs.resize(2);
    values.outputs[0].strHost = "caster.example.net";
    values.outputs[0].shaping = Everything();
    values.outputs[1].strHost = "plain.example.net";
    values.localOutputs.resize(1);
    values.localOutputs[0].shaping.msm4 = true;
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));
    const std::string written = ReadFile(Path());
    // A shaped output writes every element, even where its value is empty: Messages and Position
    // as self-closing tags and a zero AntennaHeight as 0.0000. The main output's block follows its
    // <Tls> child, with CRLF line ends.
    EXPECT_NE(written.find("<Tls>0</Tls>\r\n<Shaping>\r\n<Messages/>\r\n<Position/>\r\n"
                           "<AntennaHeight>0.0000</AntennaHeight>\r\n"),
              std::string::npos)
        << "the main output's, after its own children";
    // Elements come in a fixed order. The receiver type is escaped to &lt; and &gt;, true flags
    // are written as 1, and the block ends right before </Output>.
    EXPECT_NE(written.find("<Shaping>\r\n<Messages>1006 1033 1074 1230</Messages>\r\n"
                           "<Position>-2148744.3971 4426641.2028 4044655.8569</Position>\r\n"
                           "<AntennaHeight>1.5432</AntennaHeight>\r\n"
                           "<PositionEvery>5</PositionEvery>\r\n"
                           "<Antenna>TRM59800.00     SCIS</Antenna>\r\n"
                           "<AntennaSetupId>3</AntennaSetupId>\r\n"
                           "<AntennaSerial>5000118376</AntennaSerial>\r\n"
                           "<ReceiverType>SEPT &lt;POLARX5&gt;</ReceiverType>\r\n"
                           "<Firmware>5.4.0</Firmware>\r\n"
                           "<ReceiverSerial>3056123</ReceiverSerial>\r\n"
                           "<Send1008>1</Send1008>\r\n"
                           "<DescriptorEvery>30</DescriptorEvery>\r\n"
                           "<StationId>4095</StationId>\r\n"
                           "<Msm4>1</Msm4>\r\n<DropOther>1</DropOther>\r\n</Shaping>\r\n"
                           "</Output>\r\n"),
              std::string::npos);
    // In a local output the block follows that output's <KeyFile/> child.
    EXPECT_NE(written.find("<KeyFile/>\r\n<Shaping>\r\n<Messages/>"), std::string::npos)
        << "a local output's, after its own children";
    // An output without shaping has no <Shaping> element at all.
    const std::size_t plain = written.find("plain.example.net");
    ASSERT_NE(plain, std::string::npos);
    // The first <Shaping> after the plain output's host lies past <LocalOutputs>, so the plain
    // output, whose shaping is default, wrote none.
    EXPECT_GT(written.find("<Shaping>", plain), written.find("<LocalOutputs>", plain));

    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    // A plain == is used because ExtraSettings has no printer here, so a mismatch is reported
    // without the values.
    EXPECT_TRUE(read == values);
}

TEST_F(ShapingSettings, HandWrittenValues) {
    struct Case {
        const char* name;
        const char* shaping;  // inside <Shaping>
        std::function<void(ShapingOptions&)> expect;
    };
    // Each case writes one Output with the given Shaping children and compares it with default
    // ShapingOptions plus the lambda's changes. A value that cannot be used leaves its own fields
    // at their defaults, while the other valid elements of the same block still apply. For
    // example, a message list with "MSM7" is dropped whole, but Msm4 is still read.
    const Case cases[] = {
        {"messages with commas and spaces", "<Messages> 1004,1012 , 1077</Messages>",
         [](ShapingOptions& s) {
             s.messages = {1004, 1012, 1077};
         }},
        {"a message list with a word that is not a number is not used",
         "<Messages>1004 MSM7</Messages><Msm4>1</Msm4>", [](ShapingOptions& s) { s.msm4 = true; }},
        {"a message number out of range", "<Messages>1004 4096</Messages>", [](ShapingOptions&) {}},
        {"a position, the interval at its default",
         "<Position>1114104.5999,-4850729.7108,3975521.4643</Position>",
         [](ShapingOptions& s) {
             s.setPosition = true;
             s.position = {1114104.5999, -4850729.7108, 3975521.4643};
         }},
        {"a position of two numbers", "<Position>1 2</Position>", [](ShapingOptions&) {}},
        {"a position beyond what 1005 carries", "<Position>1 2 13743895.3472</Position>",
         [](ShapingOptions&) {}},
        {"an antenna height too large and an interval of 0",
         "<Position>1 2 "
         "3</Position><AntennaHeight>6.6</AntennaHeight><PositionEvery>0</PositionEvery>",
         [](ShapingOptions& s) {
             s.setPosition = true;
             s.position = {1, 2, 3};
         }},
        {"descriptors without an antenna are not sent",
         "<ReceiverType>RX</ReceiverType><DescriptorEvery>20</DescriptorEvery>",
         [](ShapingOptions& s) {
             s.receiverType = "RX";
             s.descriptorEvery = 20;
         }},
        {"a station ID out of range", "<StationId>4096</StationId>", [](ShapingOptions&) {}},
        {"station ID 0", "<StationId>0</StationId>", [](ShapingOptions& s) { s.stationId = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This hand-written file uses LF line ends and no encoding declaration, unlike what the
        // saver writes, and it still loads.
        WriteFile(Path(), std::string("<?xml version=\"1.0\"?>\n<StelvaneExtra version=\"1\">"
                                      "<Outputs><Output><Host>h</Host><Shaping>") +
                              c.shaping + "</Shaping></Output></Outputs></StelvaneExtra>\n");
        ExtraSettings read;
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        // The Host element alone is enough for the reader to produce one output.
        ASSERT_EQ(read.outputs.size(), 1u);
        ShapingOptions expected;
        c.expect(expected);
        // For the "descriptors without an antenna" case, the receiver type and interval are still
        // read, but setDescriptors stays false.
        EXPECT_TRUE(read.outputs[0].shaping == expected);
    }
}

TEST(ShapingSummary, OneLinePerShapedOutput) {
    // Parts are joined by " | " and appear only for options that are set. Send1008 shows as "as
    // 1033+1008", dropOther shows as "RTCM only", and the antenna name keeps its inner spaces
    // inside quotes.
    EXPECT_EQ(settings::ShapingSummary(Everything()),
              "messages 1006,1033,1074,1230 | position -2148744.3971,4426641.2028,4044655.8569 "
              "h=1.5432 as 1006 every 5 s | antenna \"TRM59800.00     SCIS\" as 1033+1008 every "
              "30 s | station ID 4095 | MSM4 | RTCM only");
    ShapingOptions msm4;
    msm4.msm4 = true;
    // With only MSM4 set, every other part is left out, and no separators surround the one that
    // remains.
    EXPECT_EQ(settings::ShapingSummary(msm4), "MSM4");
}

}  // namespace
