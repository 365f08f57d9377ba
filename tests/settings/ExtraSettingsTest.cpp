// StelvaneExtra.cfg: the written document, its round trip, hand-written files, and files that
// are missing or cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "settings/ExtraSettings.h"
#include "settings/UnreadableFile.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using settings::ExtraLoadResult;
using settings::ExtraOutputSettings;
using settings::ExtraSettings;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

ExtraOutputSettings Output(std::string host, std::string password, std::string protocol) {
    ExtraOutputSettings o;
    o.strHost = std::move(host);
    o.strPort = "2101";
    o.strUser = "bob&co";
    o.strPassword = std::move(password);
    o.strMountpoint = "MNT_大楼";
    o.strProtocol = std::move(protocol);
    return o;
}

ExtraSettings Sample() {
    ExtraSettings s;
    s.outputs = {Output("caster.example.net", "pw<1>", "ntrip2"), Output("10.0.0.2", "", "ntrip1")};
    s.outputs[1].bEnabled = 0;
    return s;
}

class ExtraSettingsFile : public ::testing::Test {
  protected:
    std::string Path() const { return (m_dir.Path() / settings::kExtraSettingsFileName).string(); }

    TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    TempDir m_dir;
};

TEST_F(ExtraSettingsFile, WritesTheLayoutAndReadsItBack) {
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), Sample()));
    const std::string written = ReadFile(Path());
    EXPECT_EQ(written.find("pw<1>"), std::string::npos) << "no password in the clear";
    const std::string masked =
        std::regex_replace(written, std::regex("enc1:[A-Za-z0-9+/]+=*<"), "enc1:*<");
    EXPECT_EQ(masked,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<StelvaneExtra version=\"1\">\r\n"
              "<Input>\r\n<NtripVersion>1</NtripVersion>\r\n<Tls>0</Tls>\r\n</Input>\r\n"
              "<MainOutput>\r\n<Protocol>auto</Protocol>\r\n<Tls>0</Tls>\r\n</MainOutput>\r\n"
              "<CaFile/>\r\n"
              "<Outputs>\r\n"
              "<Output>\r\n<Enabled>1</Enabled>\r\n<Host>caster.example.net</Host>\r\n"
              "<Port>2101</Port>\r\n<User>bob&amp;co</User>\r\n<Password>enc1:*</Password>\r\n"
              "<Mountpoint>MNT_大楼</Mountpoint>\r\n<Protocol>ntrip2</Protocol>\r\n"
              "<Tls>0</Tls>\r\n</Output>\r\n"
              "<Output>\r\n<Enabled>0</Enabled>\r\n<Host>10.0.0.2</Host>\r\n"
              "<Port>2101</Port>\r\n<User>bob&amp;co</User>\r\n<Password/>\r\n"
              "<Mountpoint>MNT_大楼</Mountpoint>\r\n<Protocol>ntrip1</Protocol>\r\n"
              "<Tls>0</Tls>\r\n</Output>\r\n"
              "</Outputs>\r\n"
              "</StelvaneExtra>\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    EXPECT_TRUE(read == Sample()) << "every field reads back as saved";
}

TEST_F(ExtraSettingsFile, SavingUnchangedSettingsLeavesTheFileAlone) {
    struct Case {
        const char* name;
        std::function<void(ExtraSettings&)> change;
        bool rewritten;
    };
    const Case cases[] = {
        {"the same values", {}, false},
        {"another output password", [](ExtraSettings& s) { s.outputs[0].strPassword = "pw2"; },
         true},
        {"an output more", [](ExtraSettings& s) { s.outputs.push_back(s.outputs[0]); }, true},
        {"another CA file", [](ExtraSettings& s) { s.strCaFile = "/etc/ca.pem"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path());
        ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), Sample()));
        struct stat before {};
        ASSERT_EQ(::stat(Path().c_str(), &before), 0);

        ExtraSettings values = Sample();
        if (c.change) c.change(values);
        ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));

        struct stat after {};
        ASSERT_EQ(::stat(Path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten);
        ExtraSettings read;
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(read == values);
    }
}

TEST_F(ExtraSettingsFile, HandWrittenFilesRead) {
    struct Case {
        const char* name;
        std::string body;  // inside <StelvaneExtra>
        std::vector<ExtraOutputSettings> outputs;
    };
    ExtraOutputSettings plain;  // defaults, and what the case names
    plain.strHost = "h";
    plain.strPassword = "plain text";
    ExtraOutputSettings five = plain;
    five.strPassword.clear();
    const std::string output = "<Output><Host>h</Host></Output>";
    const std::vector<Case> cases = {
        {"a password in plain text, missing elements at their defaults",
         "<Outputs><Output><Host>h</Host><Password>plain text</Password></Output></Outputs>",
         {plain}},
        {"unknown elements are ignored",
         "<Future/><Outputs><Note>x</Note><Output><Host>h</Host><Colour>red</Colour>"
         "<Password>plain text</Password></Output></Outputs>",
         {plain}},
        {"at most four outputs",
         "<Outputs>" + output + output + output + output + output + "</Outputs>",
         {five, five, five, five}},
        {"no outputs", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), "<?xml version=\"1.0\"?>\n<StelvaneExtra version=\"1\">" + c.body +
                              "</StelvaneExtra>\n");
        ExtraSettings read;
        read.outputs.push_back(Output("stale", "", "ntrip1"));
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(read.outputs == c.outputs);
        EXPECT_EQ(read.strMainProtocol, "auto");
    }
}

TEST_F(ExtraSettingsFile, ThePackagedExampleReads) {
    ExtraSettings read;
    ASSERT_EQ(
        settings::LoadExtraSettingsFile(STELVANE_PACKAGING_DIR "/StelvaneExtra.cfg.example", read),
        ExtraLoadResult::kLoaded);
    ASSERT_EQ(read.outputs.size(), 2u);
    EXPECT_EQ(read.outputs[0].strProtocol, "ntrip1");
    EXPECT_EQ(read.outputs[1].strProtocol, "ntrip2");
    EXPECT_EQ(read.outputs[1].strPassword, "change-me-too");
    EXPECT_EQ(read.outputs[1].bEnabled, 1);
}

TEST_F(ExtraSettingsFile, MissingAndUnreadableFilesLeaveTheValuesAlone) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        ExtraLoadResult result;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, ExtraLoadResult::kMissing},
        {"not well-formed", "<StelvaneExtra><Outputs>", ExtraLoadResult::kUnreadable},
        {"another document", "<HEAD><Tolvisk/></HEAD>", ExtraLoadResult::kUnreadable},
        {"empty", "", ExtraLoadResult::kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path());
        if (c.content) WriteFile(Path(), c.content);
        ExtraSettings read = Sample();
        EXPECT_EQ(settings::LoadExtraSettingsFile(Path(), read), c.result);
        EXPECT_TRUE(read == Sample());
    }
}

TEST_F(ExtraSettingsFile, UnreadableFileIsSetAsideWithoutLosingAnEarlierOne) {
    for (const char* expected : {".bad", ".bad.1", ".bad.2"}) {
        WriteFile(Path(), std::string("broken ") + expected);
        EXPECT_EQ(settings::SetAsideUnreadableFile(Path()), Path() + expected);
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
    EXPECT_EQ(ReadFile(Path() + ".bad"), "broken .bad");
    EXPECT_EQ(ReadFile(Path() + ".bad.2"), "broken .bad.2");
}

}  // namespace
