/*
 * Tests SaveSettingsFile and LoadSettingsFile, which keep StelvaneSettings in an XML document: a
 * HEAD root, a Tolvisk child, and the groups Input, Output and Option. A save writes CRLF lines,
 * escapes markup, and seals both passwords with the enc1: prefix under the user's key, which the
 * fixture sandboxes into a temporary home. A save also replaces the file by renaming a new one
 * over it, so a failed save leaves the old file and no stray names. A load sets only the elements
 * it finds and leaves other fields as they were.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "settings/StelvaneSettings.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace settings {

// gtest finds PrintTo through argument-dependent lookup, so it must sit in namespace settings.
// With it, EXPECT_EQ on whole settings prints every field, passwords included, when a check fails.
void PrintTo(const StelvaneSettings& s, std::ostream* out) {
    *out << "{" << s.nCommType << ", " << s.strComPort << ", " << s.strComBaud << ", "
         << s.strNetworkIP << ", " << s.strNetworkPort << ", " << s.strNetworkUser << ", "
         << s.strNetworkPassword << ", " << s.strNetworkMountPoint << ", " << s.strOutputServerIP
         << ", " << s.strOutputServerPort << ", " << s.strOutputServerUser << ", "
         << s.strOutputServerPassword << ", " << s.strOutputServerMountpoint << ", " << s.bDisplay
         << s.bHex << s.bAutoSave << "}";
}

}  // namespace settings

namespace {

using settings::LoadSettingsFile;
using settings::SaveSettingsFile;
using settings::StelvaneSettings;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The values cover a Chinese mount point, an ampersand in a user name, angle brackets in a
// password and an empty mount point. Together they exercise UTF-8, escaping and the self-closing
// empty form in the golden document.
StelvaneSettings SampleValues() {
    StelvaneSettings s;
    s.nCommType = 2;
    s.strComPort = "COM3";
    s.strComBaud = "9600";
    s.strNetworkIP = "caster.example.net";
    s.strNetworkPort = "2101";
    s.strNetworkUser = "rover";
    s.strNetworkPassword = "in-secret";
    s.strNetworkMountPoint = "RTCM3_大楼";
    s.strOutputServerIP = "127.0.0.1";
    s.strOutputServerPort = "8000";
    s.strOutputServerUser = "base&co";
    s.strOutputServerPassword = "out<secret>";
    s.strOutputServerMountpoint = "";
    s.bDisplay = 0;
    s.bHex = 1;
    s.bAutoSave = 0;
    return s;
}

// Values that no case writes, to tell "kept" from "read".
StelvaneSettings Untouched() {
    StelvaneSettings s;
    s.nCommType = 99;
    for (std::string* text : {&s.strComPort, &s.strComBaud, &s.strNetworkIP, &s.strNetworkPort,
                              &s.strNetworkUser, &s.strNetworkPassword, &s.strNetworkMountPoint,
                              &s.strOutputServerIP, &s.strOutputServerPort, &s.strOutputServerUser,
                              &s.strOutputServerPassword, &s.strOutputServerMountpoint}) {
        *text = "kept";
    }
    // 99 is a number no case writes, so a kept flag cannot be mistaken for one that was read.
    s.bDisplay = s.bHex = s.bAutoSave = 99;
    return s;
}

// Wraps a fragment in the XML declaration, <HEAD> and <Tolvisk> with CRLF lines, the only wrapping
// the loader accepts.
std::string Document(const std::string& insideTolvisk) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HEAD>\r\n<Tolvisk>\r\n" + insideTolvisk +
           "</Tolvisk>\r\n</HEAD>\r\n";
}

unsigned PermissionBits(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class SettingsFile : public ::testing::Test {
  protected:
    std::string Path() const { return (m_dir.Path() / settings::kSettingsFileName).string(); }
    // A path under m_home apart from the sandbox's configuration home, so no key exists there.
    std::string OtherUserHome() const { return (m_home.Path() / "other").string(); }

    // Names in the folder besides the settings file: a save must leave nothing behind.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        // Lists only real entries; a temporary file left by a failed or partial save would show up
        // here.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
            if (entry.path().filename() != settings::kSettingsFileName) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    TempDir m_dir;
};

TEST_F(SettingsFile, WritesTheGoldenDocument) {
    ASSERT_TRUE(SaveSettingsFile(Path(), SampleValues()));

    const std::string masked =
        std::regex_replace(ReadFile(Path()), std::regex("enc1:[A-Za-z0-9+/]+=*<"), "enc1:*<");
    EXPECT_EQ(masked,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<HEAD>\r\n"
              "<Tolvisk>\r\n"
              "<Ver>1.0.1.1</Ver>\r\n"
              "<Input>\r\n"
              "<CommType>2</CommType>\r\n"
              "<COM_Port>COM3</COM_Port>\r\n"
              "<COM_Baud>9600</COM_Baud>\r\n"
              "<Network_IP>caster.example.net</Network_IP>\r\n"
              "<Network_Port>2101</Network_Port>\r\n"
              "<Network_User>rover</Network_User>\r\n"
              "<Network_Password>enc1:*</Network_Password>\r\n"
              "<Network_MountPoint>RTCM3_大楼</Network_MountPoint>\r\n"
              "</Input>\r\n"
              "<Output>\r\n"
              "<Output_Server_IP>127.0.0.1</Output_Server_IP>\r\n"
              "<Output_Server_Port>8000</Output_Server_Port>\r\n"
              "<Output_Server_User>base&amp;co</Output_Server_User>\r\n"
              "<Output_Server_Password>enc1:*</Output_Server_Password>\r\n"
              "<Output_Server_Mountpoint/>\r\n"
              "</Output>\r\n"
              "<Option>\r\n"
              "<Display>0</Display>\r\n"
              "<HEX>1</HEX>\r\n"
              "<AutoSave>0</AutoSave>\r\n"
              "</Option>\r\n"
              "</Tolvisk>\r\n"
              "</HEAD>\r\n");

    // Starting from Untouched shows any field the loader failed to set as "kept" or 99 instead of
    // matching by chance.
    StelvaneSettings read = Untouched();
    ASSERT_TRUE(LoadSettingsFile(Path(), read));
    EXPECT_EQ(read, SampleValues()) << "the protected passwords open again";
    // A saved file must be readable by its owner only, and the save must leave no temporary file
    // behind.
    EXPECT_EQ(PermissionBits(Path()), 0600u);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SettingsFile, EveryFieldReadsBackAsSaved) {
    StelvaneSettings empty;
    // Chained assignment zeroes the number fields; the strings stay at their defaults.
    empty.nCommType = empty.bDisplay = empty.bHex = empty.bAutoSave = 0;

    StelvaneSettings markup = SampleValues();
    markup.strComPort = "/dev/ttyUSB0";
    markup.strNetworkIP = "a&b<c>d";
    markup.strNetworkUser = "\"quoted\" 'single'";
    markup.strNetworkPassword = "p&<>\"'";
    // Text that looks like a CDATA terminator or an already-escaped entity must come back
    // literally, not unescaped a second time.
    markup.strNetworkMountPoint = "]]>&amp;";
    markup.strOutputServerPassword = "]]>";

    StelvaneSettings chinese = SampleValues();
    chinese.strNetworkUser = "用户";
    chinese.strNetworkPassword = "密码！";
    chinese.strOutputServerMountpoint = "上海基准站";
    // A negative comm type and a flag of 7 round-trip unchanged, so neither save nor load clamps
    // numbers.
    chinese.nCommType = -5;
    chinese.bHex = 7;

    StelvaneSettings blanks = SampleValues();
    // Whitespace-only and padded values come back as written, untrimmed.
    blanks.strComBaud = " ";
    blanks.strNetworkPort = " 2101 ";
    blanks.strOutputServerPassword = "  ";

    const std::vector<std::pair<const char*, StelvaneSettings>> cases = {
        {"sample", SampleValues()},
        {"all empty", empty},
        {"markup and quotes", markup},
        {"Chinese text and odd numbers", chinese},
        {"blanks", blanks},
    };
    for (const auto& [name, values] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SaveSettingsFile(Path(), values));
        StelvaneSettings read = Untouched();
        ASSERT_TRUE(LoadSettingsFile(Path(), read));
        EXPECT_EQ(read, values);
    }
}

TEST_F(SettingsFile, ReadsHandWrittenFilesByTheReadingRules) {
    struct Case {
        const char* name;
        std::string insideTolvisk;
        std::function<void(StelvaneSettings&)> expect;  // applied to Untouched()
    };
    // The loader looks for elements in the order the golden file writes them, and each search
    // starts after the last element it found. In the first case COM_Port is found after COM_Baud,
    // so the later search for COM_Baud begins past it and 9600 is lost. The second case works the
    // same way with whole groups.
    const std::vector<Case> cases = {
        {"an element ahead of the last one found is lost",
         "<Input>\r\n<COM_Baud>9600</COM_Baud>\r\n<COM_Port>COM7</COM_Port>\r\n</Input>\r\n",
         [](StelvaneSettings& s) { s.strComPort = "COM7"; }},
        {"a group ahead of the last one found is lost",
         "<Output><Output_Server_Port>9000</Output_Server_Port></Output>"
         "<Input><COM_Port>COM2</COM_Port></Input>",
         [](StelvaneSettings& s) { s.strComPort = "COM2"; }},
        {"CommType out of range is taken as it is", "<Input><CommType>7</CommType></Input>",
         [](StelvaneSettings& s) { s.nCommType = 7; }},
        {"numbers convert like atoi",
         "<Input><CommType>abc</CommType></Input>"
         "<Option><Display/><HEX> -2x</HEX><AutoSave>+1</AutoSave></Option>",
         [](StelvaneSettings& s) {
             s.nCommType = 0;
             s.bDisplay = 0;
             s.bHex = -2;
             s.bAutoSave = 1;
         }},
        {"plain passwords",
         "<Input><Network_Password>rover pw</Network_Password></Input>"
         "<Output><Output_Server_Password>p&amp;w</Output_Server_Password></Output>",
         [](StelvaneSettings& s) {
             s.strNetworkPassword = "rover pw";
             s.strOutputServerPassword = "p&w";
         }},
        {"a damaged protected password reads empty",
         "<Input><Network_Password>enc1:AAAA</Network_Password></Input>",
         [](StelvaneSettings& s) { s.strNetworkPassword = ""; }},
        {"unknown elements and another version are skipped",
         "<Ver>9.9</Ver><Extra><COM_Port>COM9</COM_Port></Extra>"
         "<Input><Future>1</Future><COM_Port>COM4</COM_Port><Note/><COM_Baud>4800</COM_Baud>"
         "</Input>",
         [](StelvaneSettings& s) {
             s.strComPort = "COM4";
             s.strComBaud = "4800";
         }},
        {"missing elements keep their values",
         "<Output>\r\n<Output_Server_User>me</Output_Server_User>\r\n</Output>\r\n",
         [](StelvaneSettings& s) { s.strOutputServerUser = "me"; }},
        {"nothing but Tolvisk", "", [](StelvaneSettings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), Document(c.insideTolvisk));
        StelvaneSettings expected = Untouched();
        c.expect(expected);
        StelvaneSettings read = Untouched();
        // Each of these loads reports success, even when nothing was read.
        EXPECT_TRUE(LoadSettingsFile(Path(), read));
        EXPECT_EQ(read, expected);
    }
}

TEST_F(SettingsFile, ReadsNothingWithoutHeadAndTolvisk) {
    const std::string input = "<Input><COM_Port>COM5</COM_Port></Input>";
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
    };
    // Every case must fail and leave every field untouched. The "not well-formed" text lacks the
    // closing HEAD, and Tolvisk counts only as a direct child of a HEAD root.
    const std::vector<Case> cases = {
        {"no file", nullptr},
        {"empty file", ""},
        {"not well-formed", "<HEAD><Tolvisk><Input><COM_Port>COM5</COM_Port></Input></Tolvisk>"},
        {"another root",
         "<ROOT><Tolvisk><Input><COM_Port>COM5</COM_Port></Input></Tolvisk></ROOT>"},
        {"no Tolvisk", "<HEAD><Input><COM_Port>COM5</COM_Port></Input></HEAD>"},
        {"Tolvisk one level too deep",
         "<HEAD><X><Tolvisk><Input><COM_Port>COM5</COM_Port></Input></Tolvisk></X></HEAD>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file so the "no file" case really has none.
        std::filesystem::remove(Path());
        if (c.content) WriteFile(Path(), c.content);
        StelvaneSettings read = Untouched();
        EXPECT_FALSE(LoadSettingsFile(Path(), read));
        EXPECT_EQ(read, Untouched());
    }
}

TEST_F(SettingsFile, AnotherUsersKeyReadsEmptyPasswords) {
    ASSERT_TRUE(SaveSettingsFile(Path(), SampleValues()));
    // With the other home the key is missing, so both passwords read empty. The rest of the file
    // still loads, and the load reports success.
    m_sandbox.Use(OtherUserHome());

    StelvaneSettings read = Untouched();
    ASSERT_TRUE(LoadSettingsFile(Path(), read));
    StelvaneSettings expected = SampleValues();
    expected.strNetworkPassword = "";
    expected.strOutputServerPassword = "";
    EXPECT_EQ(read, expected);
}

// SetUp saves a first file and keeps its bytes. Each test then forces the second save to fail, and
// ExpectOldFileIntact checks that the old bytes remain and nothing is left beside them.
class SettingsFileSaveFailure : public SettingsFile {
  protected:
    void SetUp() override {
        // An ASSERT failing in SetUp stops the test before its body runs.
        ASSERT_TRUE(SaveSettingsFile(Path(), SampleValues()));
        m_before = ReadFile(Path());
    }

    void ExpectOldFileIntact() {
        EXPECT_EQ(ReadFile(Path()), m_before);
        EXPECT_TRUE(Leftovers().empty());
    }

    StelvaneSettings Changed() const {
        StelvaneSettings s = SampleValues();
        s.strComPort = "COM8";
        return s;
    }

    std::string m_before;
};

TEST_F(SettingsFileSaveFailure, DiskFullLeavesTheOldFile) {
    // A file-size limit stands in for a full disk, and binds root as well.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The limit and handler are restored right after the save and before any check, so later
    // writes, gtest's output included, are not cut short.
    const bool saved = SaveSettingsFile(Path(), Changed());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    ExpectOldFileIntact();
}

TEST_F(SettingsFileSaveFailure, MissingKeyFolderWritesNoPlainPasswords) {
    // The configuration home becomes the settings file itself, so no key folder can be made. The
    // save must fail rather than write the passwords in the clear.
    m_sandbox.Use((m_dir.Path() / settings::kSettingsFileName).string());  // a file, not a folder
    EXPECT_FALSE(SaveSettingsFile(Path(), Changed()));
    ExpectOldFileIntact();
}

TEST_F(SettingsFileSaveFailure, ReadOnlyFolderLeavesTheOldFile) {
    // Root ignores a folder's write permission, so the failure cannot be forced.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    // Without write permission on the folder no new file can be created in it. Full permission is
    // restored before the checks so the folder can be cleaned up.
    std::filesystem::permissions(
        m_dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool saved = SaveSettingsFile(Path(), Changed());
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(saved);
    ExpectOldFileIntact();
}

// A save renames a new file over the old one, so a file left alone keeps its inode and time.
std::pair<ino_t, long long> Identity(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Inode plus modification time in nanoseconds. A rename over the old file gives a new inode,
    // and a rewrite gives a new time.
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST_F(SettingsFile, SavingUnchangedSettingsLeavesTheFileAlone) {
    struct Case {
        const char* name;
        std::function<void(StelvaneSettings&)> change;
        std::function<void(const std::string& path)> touch;  // the file between the saves
        bool rewritten;
    };
    // Equal values skip the write. A new port, a new password or a cleared password forces a
    // rewrite. A rewrite also happens when the file is readable by others or holds a password in
    // the clear, even though the values read back equal; the save repairs both.
    const Case cases[] = {
        {"the same values", {}, {}, false},
        {"another port", [](StelvaneSettings& s) { s.strNetworkPort = "2102"; }, {}, true},
        {"another password",
         [](StelvaneSettings& s) { s.strOutputServerPassword = "new"; },
         {},
         true},
        {"a password cleared", [](StelvaneSettings& s) { s.strNetworkPassword.clear(); }, {}, true},
        {"the same values in a file others may read",
         {},
         [](const std::string& path) { ::chmod(path.c_str(), 0644); },
         true},
        {"the same values with a password in the clear by hand",
         {},
         [](const std::string& path) {
             const std::string text = ReadFile(path);
             // Finds the sealed output password and swaps it for the escaped clear form of
             // "out<secret>", so the file still loads as SampleValues().
             const auto at = text.find("enc1:", text.find("<Output_Server_Password>"));
             const auto end = text.find('<', at);
             WriteFile(path, text.substr(0, at) + "out&lt;secret&gt;" + text.substr(end));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh save, free of the previous case's touches.
        std::filesystem::remove(Path());
        ASSERT_TRUE(SaveSettingsFile(Path(), SampleValues()));
        if (c.touch) c.touch(Path());
        const auto before = Identity(Path());
        const std::string bytesBefore = ReadFile(Path());

        StelvaneSettings values = SampleValues();
        if (c.change) c.change(values);
        ASSERT_TRUE(SaveSettingsFile(Path(), values));

        EXPECT_EQ(Identity(Path()) != before, c.rewritten);
        if (!c.rewritten) {
            EXPECT_EQ(ReadFile(Path()), bytesBefore);
        }
        // Both sample passwords contain "secret", and "new<" is the changed password followed by
        // its closing tag, so any clear-text password would match.
        EXPECT_FALSE(std::regex_search(ReadFile(Path()), std::regex("secret|new<")))
            << "no password in the clear";
        StelvaneSettings read = Untouched();
        ASSERT_TRUE(LoadSettingsFile(Path(), read));
        EXPECT_EQ(read, values);
        EXPECT_EQ(PermissionBits(Path()), 0600u);
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(SettingsFile, NoFolderNoFile) {
    // The parent folder does not exist. The save must fail rather than create it, and no file may
    // appear.
    const std::string path = (m_dir.Path() / "missing" / settings::kSettingsFileName).string();
    EXPECT_FALSE(SaveSettingsFile(path, SampleValues()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
