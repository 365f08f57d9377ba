// Stelvane.cfg that cannot be read is named with its reason and place, and never changed by
// reading it; values that cannot be used are named one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/StelvaneSettings.h"
#include "settings/UnreadableFile.h"
#include "settings/UnusableValues.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using settings::SettingsFileState;
using settings::StelvaneSettings;
using settings::UnusableValue;
using settings::ValueProblem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A file as the program writes it, with every field filled in.
std::string WrittenFile(const std::string& path) {
    // Every field is set, so a read that took even one value from a damaged file would differ from
    // the default-constructed settings it is compared with.
    StelvaneSettings s;
    s.nCommType = 2;
    s.strComPort = "COM3";
    s.strComBaud = "9600";
    s.strNetworkIP = "127.0.0.1";
    s.strNetworkPort = "5555";
    s.strOutputServerIP = "caster.example.net";
    s.strOutputServerPort = "2101";
    s.strOutputServerUser = "base";
    s.strOutputServerPassword = "secret";
    s.strOutputServerMountpoint = "MNT7";
    // The file is written by the program's own writer, so each case cuts or alters a real file's
    // bytes.
    EXPECT_TRUE(settings::SaveSettingsFile(path, s));
    return ReadFile(path);
}

// Wraps the given elements in the HEAD and Tolvisk pair with CRLF line ends. The result parses, so
// only the values inside are judged.
std::string Document(const std::string& insideTolvisk) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HEAD>\r\n<Tolvisk>\r\n" + insideTolvisk +
           "</Tolvisk>\r\n</HEAD>\r\n";
}

class DamagedSettings : public ::testing::Test {
  protected:
    // The settings file lives in m_dir under its usual name.
    std::string Path() const { return (m_dir.Path() / settings::kSettingsFileName).string(); }

    TempDir m_home;
    // m_home is declared first, so it already exists when this initializer reads its path.
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    TempDir m_dir;
};

TEST_F(DamagedSettings, AreNamedWithTheirPlaceAndLeftAsTheyAre) {
    const std::string good = WrittenFile(Path());
    const std::string closed = "<Output_Server_Mountpoint>MNT7</Output_Server_Mountpoint>";
    std::string unclosed = good;
    // Drops only the mount point's end tag, so the tags no longer pair.
    unclosed.replace(unclosed.find(closed), closed.size(), "<Output_Server_Mountpoint>MNT7");
    std::string latin1 = good;
    // A lone 0xE9 byte in place of "N" starts a multi-byte UTF-8 sequence that the following "T"
    // does not continue, so the text is not valid UTF-8.
    latin1.replace(latin1.find("MNT7"), 4, "M\xe9T7");
    struct Case {
        const char* name;
        std::string content;
        std::string reason;  // as shown, with its place
    };
    // Each damage stops the reader at a different stage, and the message carries the line and
    // column where it stopped. A well-formed document of another layout has no place to name. The
    // binary case passes an explicit length of 16 because the literal holds NUL bytes, which would
    // end a copy taken as a C string. An empty file is kUnreadable, not kMissing.
    const std::vector<Case> cases = {
        {"truncated in the declaration", good.substr(0, 20),
         "第1行第20列：Error parsing document declaration/processing instruction"},
        {"truncated inside an element", good.substr(0, good.find("<Output>") + 4),
         "第15行第4列：Error parsing start element tag"},
        {"truncated before the last end tag", good.substr(0, good.rfind("</HEAD>")),
         "第27行第12列：Start-end tags mismatch"},
        {"a missing closing tag", unclosed, "第21行第3列：Start-end tags mismatch"},
        {"binary noise", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "第3行第9列：No document element found"},
        {"an empty file", "", "第1行第1列：No document element found"},
        {"a byte that is not UTF-8", latin1, "第20行第28列：不是有效的UTF-8文本"},
        {"a file that is not ours", "<config><port>2101</port></config>",
         "不是本程序的设置文件（缺少HEAD或Tolvisk元素）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), c.content);
        StelvaneSettings read;
        const settings::SettingsLoad load = settings::ReadSettingsFile(Path(), read);
        EXPECT_EQ(load.state, SettingsFileState::kUnreadable);
        EXPECT_EQ(settings::DescribeLoadError(load.error), c.reason);
        // Compared with default settings: a failed read takes nothing, not even fields parsed
        // before the point of damage.
        EXPECT_EQ(read, StelvaneSettings()) << "nothing of a damaged file is taken";
        // The file keeps its exact bytes. Moving it away is a separate step, done by
        // SetAsideUnreadableFile.
        EXPECT_EQ(ReadFile(Path()), c.content) << "reading never changes the file";
    }
}

TEST_F(DamagedSettings, AFolderOrAnUnreadableFileIsNotAMissingOne) {
    // A folder at the file's path exists but cannot be read as a file. It is therefore kUnreadable
    // with its own message, not kMissing.
    std::filesystem::create_directory(Path());
    StelvaneSettings read;
    settings::SettingsLoad load = settings::ReadSettingsFile(Path(), read);
    EXPECT_EQ(load.state, SettingsFileState::kUnreadable);
    EXPECT_EQ(settings::DescribeLoadError(load.error), "这是一个文件夹");

    std::filesystem::remove(Path());
    load = settings::ReadSettingsFile(Path(), read);
    // Only a path with nothing at it counts as kMissing.
    EXPECT_EQ(load.state, SettingsFileState::kMissing);

    // Permission bits do not stop root; there the case needs an ordinary user.
    if (::geteuid() != 0) {
        WriteFile(Path(), WrittenFile(Path()));
        // With no permission bits at all, opening for reading fails for an ordinary user, and the
        // message is the system's error text.
        std::filesystem::permissions(Path(), std::filesystem::perms::none);
        load = settings::ReadSettingsFile(Path(), read);
        EXPECT_EQ(load.state, SettingsFileState::kUnreadable);
        EXPECT_EQ(settings::DescribeLoadError(load.error), "Permission denied");
    }
}

TEST_F(DamagedSettings, SetAsideKeepsEveryEarlierFile) {
    // Each call takes the first free name (.bad, then .bad.1, then .bad.2) and leaves nothing at
    // the original path.
    for (const char* expected : {".bad", ".bad.1", ".bad.2"}) {
        WriteFile(Path(), std::string("broken ") + expected);
        EXPECT_EQ(settings::SetAsideUnreadableFile(Path()), Path() + expected);
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
    // The first and last set-aside files still hold their own contents, so no call overwrote an
    // earlier one.
    EXPECT_EQ(ReadFile(Path() + ".bad"), "broken .bad");
    EXPECT_EQ(ReadFile(Path() + ".bad.2"), "broken .bad.2");

    std::filesystem::create_directory(Path());
    // A folder is moved aside like a file and takes .bad.3, because the three earlier names are in
    // use.
    EXPECT_EQ(settings::SetAsideUnreadableFile(Path()), Path() + ".bad.3") << "a folder too";
}

TEST_F(DamagedSettings, UnusableValuesAreNamedOnlyWhereTheyAreUsed) {
    const auto input = [](const std::string& mode, const std::string& more) {
        // Builds an Input element with the given CommType and any further children.
        return "<Input>\r\n<CommType>" + mode + "</CommType>\r\n" + more + "</Input>\r\n";
    };
    const std::string caster =
        "<Output>\r\n<Output_Server_IP>caster.example.net</Output_Server_IP>\r\n"
        "<Output_Server_Port>2101</Output_Server_Port>\r\n</Output>\r\n";
    struct Case {
        const char* name;
        std::string inside;
        std::vector<UnusableValue> expected;
    };
    // A value is judged only where its mode or output uses it. Modes 1 and 3 judge Network_Port
    // here, mode 0 judges COM_Baud but not Network_Port, and mode 2 ignores COM_Baud. Ports 0, -1,
    // 99999 and abc all fail. A mount point with an empty caster address is reported under
    // Output_Server_IP, with the mount point as the value. Empty address and port together are no
    // problem.
    const std::vector<Case> cases = {
        {"all usable", input("2", "<Network_Port>5555</Network_Port>\r\n") + caster, {}},
        {"a caster port out of range",
         input("2", "") + "<Output>\r\n<Output_Server_IP>c</Output_Server_IP>\r\n"
                          "<Output_Server_Port>99999</Output_Server_Port>\r\n</Output>\r\n",
         {{"Output_Server_Port", "99999", ValueProblem::kNotAPort}}},
        {"an input port that is no number",
         input("1", "<Network_Port>abc</Network_Port>\r\n"),
         {{"Network_Port", "abc", ValueProblem::kNotAPort}}},
        {"port 0 and a negative port",
         input("3", "<Network_Port>0</Network_Port>\r\n") +
             "<Output>\r\n<Output_Server_IP>c</Output_Server_IP>\r\n"
             "<Output_Server_Port>-1</Output_Server_Port>\r\n</Output>\r\n",
         {{"Network_Port", "0", ValueProblem::kNotAPort},
          {"Output_Server_Port", "-1", ValueProblem::kNotAPort}}},
        {"an unknown input mode",
         input("7", ""),
         {{"CommType", "7", ValueProblem::kNotAnInputMode}}},
        {"a baud rate that is no number",
         input("0", "<COM_Baud>fast</COM_Baud>\r\n"),
         {{"COM_Baud", "fast", ValueProblem::kNotABaudRate}}},
        {"a serial input's network port is not judged",
         input("0", "<COM_Baud>9600</COM_Baud>\r\n<Network_Port>abc</Network_Port>\r\n"),
         {}},
        {"a TCP input's baud rate is not judged", input("2", "<COM_Baud>fast</COM_Baud>\r\n"), {}},
        {"a mount point without a caster address",
         input("2", "") +
             "<Output>\r\n<Output_Server_IP></Output_Server_IP>\r\n"
             "<Output_Server_Port>2101</Output_Server_Port>\r\n"
             "<Output_Server_Mountpoint>MNT7</Output_Server_Mountpoint>\r\n</Output>\r\n",
         {{"Output_Server_IP", "MNT7", ValueProblem::kNoCasterAddress}}},
        {"no caster at all is no problem",
         input("2", "") + "<Output>\r\n<Output_Server_IP></Output_Server_IP>\r\n"
                          "<Output_Server_Port></Output_Server_Port>\r\n</Output>\r\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), Document(c.inside));
        StelvaneSettings read;
        const settings::SettingsLoad load = settings::ReadSettingsFile(Path(), read);
        // Unusable values still let the file load; they are reported beside the values rather than
        // making the file unreadable.
        ASSERT_EQ(load.state, SettingsFileState::kLoaded);
        // Compared as vectors, so order matters: Network_Port is reported before
        // Output_Server_Port.
        EXPECT_EQ(load.unusable, c.expected);
    }
}

TEST(UnusableValueText, NamesTheFileTheElementAndTheValue) {
    struct Case {
        UnusableValue value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{"Output_Server_Port", "99999", ValueProblem::kNotAPort},
         "Stelvane.cfg：Output_Server_Port 99999 不是端口号（1–65535）"},
        {{"Network_Port", "", ValueProblem::kNotAPort},
         "Stelvane.cfg：Network_Port \"\" 不是端口号（1–65535）"},
        {{"CommType", "7", ValueProblem::kNotAnInputMode},
         "Stelvane.cfg：CommType 7 不是输入方式（0–3）"},
        {{"COM_Baud", "fast", ValueProblem::kNotABaudRate},
         "Stelvane.cfg：COM_Baud fast 不是波特率（正整数）"},
        {{"Output_Server_IP", "MNT7", ValueProblem::kNoCasterAddress},
         "Stelvane.cfg：Output_Server_IP 为空，接入点MNT7收不到任何数据"},
    };
    for (const Case& c : cases) {
        // The first argument is the file name that opens each text. An empty value is shown as ""
        // so the message still shows where it stands.
        EXPECT_EQ(settings::DescribeUnusableValue("Stelvane.cfg", c.value), c.text);
    }
}

}  // namespace
