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
#include "settings/PasswordHash.h"
#include "settings/UnreadableFile.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using settings::AlertSettings;
using settings::ExtraLoadResult;
using settings::ExtraOutputSettings;
using settings::ExtraSettings;
using settings::LocalOutputSettings;
using settings::WebSettings;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Every output gets port 2101, a user with '&' and a mount point with non-ASCII text, so writing
// must escape the one and keep the other as UTF-8. Only host, password and protocol differ between
// callers.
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

constexpr const char* kConsolePassword = "console pw";

// Hashed once: every hash takes a noticeable moment.
const std::string& ConsoleHash() {
    // The static local hashes on the first call only, so every case and every Sample() sees the
    // same hash text.
    static const std::string hash = settings::HashPassword(kConsolePassword).value();
    return hash;
}

ExtraSettings Sample() {
    ExtraSettings s;
    // The first password has '<' and '>', so it must be neither in the clear nor merely escaped.
    // The second output has an empty password, which is written as an empty element.
    s.outputs = {Output("caster.example.net", "pw<1>", "ntrip2"), Output("10.0.0.2", "", "ntrip1")};
    s.outputs[1].bEnabled = 0;
    // Positional: enabled, listen address, user, password, TLS flag, certificate file and key
    // file, in the order the Web element writes them. The password is already a hash, so saving
    // keeps its text.
    s.web = {1, "[::1]:8421", "ops&co", ConsoleHash(), 1, "/etc/st/cert.pem", "/etc/st/key.pem"};
    // The command keeps its quotes and the webhook's '&' must be escaped; the delay is 300
    // seconds.
    s.alerts = {300, "/usr/local/bin/notify --to \"ops desk\"",
                "https://hooks.example.net/a?b=1&c=2"};
    s.recording.bRaw = 1;
    s.recording.bRinex = 1;
    s.recording.strDir = "/srv/rec";
    s.recording.strPeriod = "day";
    s.recording.nKeepMB = 500;
    s.recording.bGzip = 1;
    s.recording.strStation = "BJFS";
    s.recording.strCountry = "CHN";
    // The first local output keeps the ntrip kind and its defaults apart from mount point, user
    // and a password that must not be stored in the clear. The second is a disabled serial output
    // at 19200 baud.
    s.localOutputs.resize(2);
    s.localOutputs[0].strMountpoint = "BASE";
    s.localOutputs[0].strUser = "rover";
    s.localOutputs[0].strPassword = "pw<2>";
    s.localOutputs[1].strKind = "serial";
    s.localOutputs[1].strTarget = "COM33";
    s.localOutputs[1].nBaud = 19200;
    s.localOutputs[1].bEnabled = 0;
    return s;
}

class ExtraSettingsFile : public ::testing::Test {
  protected:
    // The file lives in m_dir. m_home is declared before m_sandbox, whose initializer reads its
    // path.
    std::string Path() const { return (m_dir.Path() / settings::kExtraSettingsFileName).string(); }

    TempDir m_home;
    testsupport::UserConfigSandbox m_sandbox{(m_home.Path() / "config").string()};
    TempDir m_dir;
};

TEST_F(ExtraSettingsFile, WritesTheLayoutAndReadsItBack) {
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), Sample()));
    const std::string written = ReadFile(Path());
    // The layout below shows this password only as enc1: text, so it appears nowhere in the clear.
    EXPECT_EQ(written.find("pw<1>"), std::string::npos) << "no password in the clear";
    std::string masked =
        std::regex_replace(written, std::regex("enc1:[A-Za-z0-9+/]+=*<"), "enc1:*<");
    // Masks the argon2id hash the same way.
    masked = std::regex_replace(masked, std::regex("\\$argon2id\\$[^<]+<"), "$argon2id$*<");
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
              "<Web>\r\n<Enabled>1</Enabled>\r\n<Listen>[::1]:8421</Listen>\r\n"
              "<User>ops&amp;co</User>\r\n<Password>$argon2id$*</Password>\r\n<Tls>1</Tls>\r\n"
              "<CertFile>/etc/st/cert.pem</CertFile>\r\n<KeyFile>/etc/st/key.pem</KeyFile>\r\n"
              "</Web>\r\n"
              "<Alerts>\r\n<After>300</After>\r\n"
              "<Command>/usr/local/bin/notify --to \"ops desk\"</Command>\r\n"
              "<Webhook>https://hooks.example.net/a?b=1&amp;c=2</Webhook>\r\n</Alerts>\r\n"
              "<LocalOutputs>\r\n"
              "<LocalOutput>\r\n<Enabled>1</Enabled>\r\n<Kind>ntrip</Kind>\r\n"
              "<Listen>0.0.0.0:2102</Listen>\r\n<Target/>\r\n<Mountpoint>BASE</Mountpoint>\r\n"
              "<Identifier/>\r\n<Country/>\r\n<User>rover</User>\r\n"
              "<Password>enc1:*</Password>\r\n<MaxClients>32</MaxClients>\r\n"
              "<Baud>115200</Baud>\r\n<Tls>0</Tls>\r\n<CertFile/>\r\n<KeyFile/>\r\n"
              "</LocalOutput>\r\n"
              "<LocalOutput>\r\n<Enabled>0</Enabled>\r\n<Kind>serial</Kind>\r\n"
              "<Listen>0.0.0.0:2102</Listen>\r\n<Target>COM33</Target>\r\n<Mountpoint/>\r\n"
              "<Identifier/>\r\n<Country/>\r\n<User/>\r\n<Password/>\r\n"
              "<MaxClients>32</MaxClients>\r\n<Baud>19200</Baud>\r\n<Tls>0</Tls>\r\n"
              "<CertFile/>\r\n<KeyFile/>\r\n</LocalOutput>\r\n"
              "</LocalOutputs>\r\n"
              "<Recording>\r\n<Raw>1</Raw>\r\n<Rinex>1</Rinex>\r\n<Dir>/srv/rec</Dir>\r\n"
              "<Name/>\r\n<Period>day</Period>\r\n<RinexPeriod>day</RinexPeriod>\r\n"
              "<KeepDays>30</KeepDays>\r\n<KeepMB>500</KeepMB>\r\n<Gzip>1</Gzip>\r\n"
              "<Station>BJFS</Station>\r\n<Monument>0</Monument>\r\n<Receiver>0</Receiver>\r\n"
              "<Country>CHN</Country>\r\n</Recording>\r\n"
              "</StelvaneExtra>\r\n");
    // In the clear, the local password would appear escaped as pw&lt;2&gt;, so its absence shows
    // it too is stored encrypted.
    EXPECT_EQ(written.find("pw&lt;2&gt;"), std::string::npos) << "no local password in the clear";
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    // Only the owner may read or write the file, which holds passwords that read back in the
    // clear.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    // Equal after the round trip: the enc1 values decrypt to the saved passwords, and the console
    // hash keeps its text.
    EXPECT_TRUE(read == Sample()) << "every field reads back as saved";
}

TEST_F(ExtraSettingsFile, SavingUnchangedSettingsLeavesTheFileAlone) {
    struct Case {
        const char* name;
        std::function<void(ExtraSettings&)> change;
        bool rewritten;
    };
    // A rewrite shows as a new inode number. Saving values equal to those in the file must keep
    // the old inode, whatever form the encrypted passwords take.
    const Case cases[] = {
        {"the same values", {}, false},
        {"another output password", [](ExtraSettings& s) { s.outputs[0].strPassword = "pw2"; },
         true},
        {"another local output password",
         [](ExtraSettings& s) { s.localOutputs[0].strPassword = "pw3"; }, true},
        {"an output more", [](ExtraSettings& s) { s.outputs.push_back(s.outputs[0]); }, true},
        {"another CA file", [](ExtraSettings& s) { s.strCaFile = "/etc/ca.pem"; }, true},
        {"another console address", [](ExtraSettings& s) { s.web.strListen = "0.0.0.0:80"; }, true},
        {"another alert delay", [](ExtraSettings& s) { s.alerts.nAfterSeconds = 60; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so each case starts from a freshly written Sample.
        std::filesystem::remove(Path());
        ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), Sample()));
        struct stat before {};
        ASSERT_EQ(::stat(Path().c_str(), &before), 0);

        ExtraSettings values = Sample();
        // An empty std::function, as in the first case, saves the Sample unchanged.
        if (c.change) c.change(values);
        ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));

        struct stat after {};
        ASSERT_EQ(::stat(Path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten);
        ExtraSettings read;
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        // Rewritten or not, the file reads back as the values just saved.
        EXPECT_TRUE(read == values);
    }
}

TEST_F(ExtraSettingsFile, HandWrittenFilesRead) {
    struct Case {
        const char* name;
        std::string body;  // inside <StelvaneExtra>
        std::vector<ExtraOutputSettings> outputs;
    };
    // Defaults everywhere except the host and a password that stays as read, in the clear.
    ExtraOutputSettings plain;  // defaults, and what the case names
    plain.strHost = "h";
    plain.strPassword = "plain text";
    // An Output with only a Host reads like this: defaults and an empty password.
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
        // Newline line ends and a declaration without encoding, as a file written by hand may
        // have.
        WriteFile(Path(), "<?xml version=\"1.0\"?>\n<StelvaneExtra version=\"1\">" + c.body +
                              "</StelvaneExtra>\n");
        ExtraSettings read;
        // A stale output is in place beforehand, so each case shows that loading replaces the list
        // rather than appending to it. With no outputs, the list ends up empty.
        read.outputs.push_back(Output("stale", "", "ntrip1"));
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        // Five Output elements give only the first four. Unknown elements inside or beside them
        // are skipped.
        EXPECT_TRUE(read.outputs == c.outputs);
        // With no MainOutput element, the main protocol reads as auto.
        EXPECT_EQ(read.strMainProtocol, "auto");
    }
}

TEST_F(ExtraSettingsFile, HandWrittenAlertElementsRead) {
    struct Case {
        const char* name;
        const char* body;  // inside <StelvaneExtra>
        AlertSettings alerts;
    };
    // Sample's delay of 300 differs from these defaults, so every case expecting defaults shows
    // that the loaded file set them.
    const AlertSettings defaults;
    // Values are trimmed. After accepts 1 to 604800 seconds (seven days of 86400); text, zero or
    // any larger number leaves the default.
    const std::vector<Case> cases = {
        {"no alerts element: the defaults", "<Web/>", defaults},
        {"every child, trimmed",
         "<Alerts><After> 30 </After><Command> notify x </Command>"
         "<Webhook> http://h/x </Webhook></Alerts>",
         {30, "notify x", "http://h/x"}},
        {"a delay that is no number keeps its default", "<Alerts><After>2m</After></Alerts>",
         defaults},
        {"a delay of zero keeps its default", "<Alerts><After>0</After></Alerts>", defaults},
        {"a delay over a week keeps its default", "<Alerts><After>604801</After></Alerts>",
         defaults},
        {"a week is the longest", "<Alerts><After>604800</After></Alerts>", {604800, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(),
                  std::string("<StelvaneExtra version=\"1\">") + c.body + "</StelvaneExtra>");
        // Starting from Sample makes any leftover value show up as a mismatch.
        ExtraSettings read = Sample();
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(read.alerts == c.alerts);
    }
}

TEST_F(ExtraSettingsFile, HandWrittenLocalOutputsRead) {
    struct Case {
        const char* name;
        std::string body;  // inside <StelvaneExtra>
        std::vector<LocalOutputSettings> locals;
    };
    LocalOutputSettings tcp;
    tcp.strKind = "tcp";
    tcp.strListen = "[::]:2103";
    tcp.nMaxClients = 5;
    const LocalOutputSettings defaults;
    // An empty LocalOutput element, which reads as all defaults.
    const std::string one = "<LocalOutput/>";
    // Kind is trimmed. An unknown kind, zero clients or a non-numeric baud each fall back to the
    // default. A fifth entry is dropped, and the elements of other sections around LocalOutputs do
    // not disturb it.
    const std::vector<Case> cases = {
        {"between the elements of other features",
         "<Web/><Alerts><Alert/></Alerts><LocalOutputs><LocalOutput><Kind> tcp </Kind>"
         "<Listen>[::]:2103</Listen><MaxClients>5</MaxClients></LocalOutput></LocalOutputs>"
         "<Recording/>",
         {tcp}},
        {"unknown kind, bad counts: the defaults",
         "<LocalOutputs><LocalOutput><Kind>ftp</Kind><MaxClients>0</MaxClients>"
         "<Baud>fast</Baud></LocalOutput></LocalOutputs>",
         {defaults}},
        {"at most four",
         "<LocalOutputs>" + one + one + one + one + one + "</LocalOutputs>",
         {defaults, defaults, defaults, defaults}},
        {"none", "<Web/>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), "<?xml version=\"1.0\"?>\n<StelvaneExtra version=\"1\">" + c.body +
                              "</StelvaneExtra>\n");
        ExtraSettings read;
        // One default entry beforehand, so the last case shows the list is cleared rather than
        // kept.
        read.localOutputs.resize(1);
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(read.localOutputs == c.locals);
    }
}

TEST_F(ExtraSettingsFile, HandWrittenConsoleElementsRead) {
    struct Case {
        const char* name;
        const char* body;  // inside <StelvaneExtra>
        WebSettings web;
    };
    const WebSettings defaults;
    // Listen is trimmed but the password keeps its trailing space. A missing User reads as admin,
    // and a flag other than 0 or 1 keeps its default.
    const std::vector<Case> cases = {
        {"no console element: the defaults", "<Outputs/>", defaults},
        {"missing children at their defaults, values trimmed",
         "<Outputs/><Web><Enabled>1</Enabled><Listen> [::1]:9000 </Listen></Web>",
         {1, "[::1]:9000", "admin", "", 0, "", ""}},
        {"every child, unknown ones ignored, no Outputs before",
         "<Web><Enabled>0</Enabled><Colour/><Listen>0.0.0.0:80</Listen><User>op</User>"
         "<Password>in the clear </Password><Tls>1</Tls><CertFile>c.pem</CertFile>"
         "<KeyFile>k.pem</KeyFile></Web>",
         {0, "0.0.0.0:80", "op", "in the clear ", 1, "c.pem", "k.pem"}},
        {"flags other than 0 and 1 keep their default", "<Web><Enabled>yes</Enabled></Web>",
         defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(),
                  std::string("<StelvaneExtra version=\"1\">") + c.body + "</StelvaneExtra>");
        ExtraSettings read = Sample();
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(read.web == c.web);
    }
}

TEST_F(ExtraSettingsFile, TheConsolePasswordIsStoredAsItsHash) {
    // The text the file should hold after saving.
    enum class Stored { kEmpty, kThePreviousHash, kANewHash };
    struct Case {
        const char* name;
        const char* previous;  // the stored text before; null: no file
        std::string value;     // in memory when saving
        Stored stored;
    };
    // A clear password, whether new or written by hand, becomes a new hash. A saved value that
    // matches the stored hash, or is that hash, keeps the stored text, so saving again does not
    // rehash. Text shaped like a hash but not valid is hashed as a password. An empty password
    // stays empty.
    const std::vector<Case> cases = {
        {"a new password", nullptr, kConsolePassword, Stored::kANewHash},
        {"one written by hand in the clear", kConsolePassword, kConsolePassword, Stored::kANewHash},
        {"the same password again", ConsoleHash().c_str(), kConsolePassword,
         Stored::kThePreviousHash},
        {"the hash itself", ConsoleHash().c_str(), ConsoleHash(), Stored::kThePreviousHash},
        {"another password", ConsoleHash().c_str(), "other", Stored::kANewHash},
        {"a damaged hash is a password", "$argon2id$v=19$junk", "$argon2id$v=19$junk",
         Stored::kANewHash},
        {"no password", ConsoleHash().c_str(), "", Stored::kEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path());
        if (c.previous) {
            // The previous text goes into the Password element as is, clear or hashed.
            WriteFile(Path(), std::string("<StelvaneExtra><Web><Password>") + c.previous +
                                  "</Password></Web></StelvaneExtra>");
        }
        // Only the password is set; every other value is default.
        ExtraSettings values;
        values.web.strPassword = c.value;
        ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));

        ExtraSettings read;
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        const std::string& stored = read.web.strPassword;
        // A clear value must not appear in the file. A hash or an empty value is not searched for,
        // since it may be the stored text itself.
        if (!c.value.empty() && !settings::IsPasswordHash(c.value)) {
            EXPECT_EQ(ReadFile(Path()).find(c.value), std::string::npos) << "not in the clear";
        }
        switch (c.stored) {
            case Stored::kEmpty:
                EXPECT_EQ(stored, "");
                break;
            case Stored::kThePreviousHash:
                EXPECT_EQ(stored, c.previous);
                break;
            case Stored::kANewHash:
                EXPECT_TRUE(settings::IsPasswordHash(stored)) << stored;
                // A null previous text is compared as empty, and a new hash is never empty either
                // way.
                EXPECT_NE(stored, c.previous ? c.previous : "");
                // The new hash must verify the exact value that was saved.
                EXPECT_TRUE(settings::PasswordMatchesHash(stored, c.value));
                break;
        }
    }
}

TEST_F(ExtraSettingsFile, ThePackagedExampleReads) {
    ExtraSettings read;
    // STELVANE_PACKAGING_DIR is a string literal supplied to the build and is joined to the file
    // name by literal concatenation.
    ASSERT_EQ(
        settings::LoadExtraSettingsFile(STELVANE_PACKAGING_DIR "/StelvaneExtra.cfg.example", read),
        ExtraLoadResult::kLoaded);
    ASSERT_EQ(read.outputs.size(), 2u);
    EXPECT_EQ(read.outputs[0].strProtocol, "ntrip1");
    EXPECT_EQ(read.outputs[1].strProtocol, "ntrip2");
    EXPECT_EQ(read.outputs[1].strPassword, "change-me-too");
    EXPECT_EQ(read.outputs[1].bEnabled, 1);
    // Shaping is off on the first output and fully on for the second: MSM4, position, descriptors
    // and dropping other messages.
    EXPECT_FALSE(read.outputs[0].shaping.Active());
    EXPECT_TRUE(read.outputs[1].shaping.msm4 && read.outputs[1].shaping.setPosition &&
                read.outputs[1].shaping.setDescriptors && read.outputs[1].shaping.dropOther);
    EXPECT_FALSE(read.mainShaping.Active());
    // Console, alerts and recording equal their default-constructed values, so the example
    // switches none of them on.
    EXPECT_TRUE(read.web == WebSettings()) << "the console as it comes: off, on loopback";
    EXPECT_TRUE(read.alerts == AlertSettings()) << "no alerts until a command or webhook";
    EXPECT_TRUE(read.recording == settings::RecordingSettings()) << "recording as it comes: off";
    // The example has one local output, disabled, with mount point BASE.
    ASSERT_EQ(read.localOutputs.size(), 1u);
    EXPECT_EQ(read.localOutputs[0].bEnabled, 0) << "nothing listens until switched on";
    EXPECT_EQ(read.localOutputs[0].strMountpoint, "BASE");
}

TEST_F(ExtraSettingsFile, HandWrittenRecordingElementsRead) {
    const settings::RecordingSettings defaults;
    // Differs from the defaults in four fields, each of which the second case reads from the file.
    settings::RecordingSettings hourly = defaults;
    hourly.bRaw = 1;
    hourly.strRinexPeriod = "hour";
    hourly.nKeepDays = 0;
    hourly.nMonument = 9;
    // RinexPeriod is trimmed, KeepDays 0 is accepted and Monument 9 is accepted. Period week,
    // KeepDays -1, KeepMB lots, Monument 10 and Gzip 2 are out of range and keep their defaults.
    struct Case {
        const char* name;
        const char* body;  // inside <StelvaneExtra>
        settings::RecordingSettings recording;
    } cases[] = {
        {"no recording element: off", "<Web/>", defaults},
        {"values read, after the other elements",
         "<Web/><Recording><Raw>1</Raw><RinexPeriod> hour </RinexPeriod><KeepDays>0</KeepDays>"
         "<Monument>9</Monument></Recording>",
         hourly},
        {"values out of range keep their defaults",
         "<Recording><Period>week</Period><KeepDays>-1</KeepDays><KeepMB>lots</KeepMB>"
         "<Monument>10</Monument><Gzip>2</Gzip></Recording>",
         defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(),
                  std::string("<StelvaneExtra version=\"1\">") + c.body + "</StelvaneExtra>");
        // Sample's recording differs from the defaults, so a file without a Recording element must
        // reset it.
        ExtraSettings read = Sample();
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(read.recording == c.recording);
    }
}

TEST_F(ExtraSettingsFile, MissingAndUnreadableFilesLeaveTheValuesAlone) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        ExtraLoadResult result;
    };
    // Missing is its own result. A broken document, a document rooted in the other settings file's
    // HEAD, and an empty file are all kUnreadable.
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
        // For every result the values passed in come back untouched, unlike a loaded file, which
        // replaces the sections it reads.
        EXPECT_TRUE(read == Sample());
    }
}

TEST_F(ExtraSettingsFile, UnreadableFileIsSetAsideWithoutLosingAnEarlierOne) {
    // The same naming as for the other settings file: each call takes the next free suffix and
    // leaves the original path empty.
    for (const char* expected : {".bad", ".bad.1", ".bad.2"}) {
        WriteFile(Path(), std::string("broken ") + expected);
        EXPECT_EQ(settings::SetAsideUnreadableFile(Path()), Path() + expected);
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
    EXPECT_EQ(ReadFile(Path() + ".bad"), "broken .bad");
    EXPECT_EQ(ReadFile(Path() + ".bad.2"), "broken .bad.2");
}

}  // namespace

TEST_F(ExtraSettingsFile, GgaOptionsAreWrittenOnlyWhenUsedAndReadBack) {
    // A station without GGA writes the Input element of old.
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), Sample()));
    // The search requires Tls directly before the end tag, so no Gga child was written.
    EXPECT_NE(ReadFile(Path()).find("<Tls>0</Tls>\r\n</Input>"), std::string::npos);

    ExtraSettings values = Sample();
    values.strGga = "fixed";
    values.strGgaPosition = "30.5,114.39,25";
    values.nGgaEvery = 5;
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));
    // With GGA set, its three children follow Tls in this order.
    EXPECT_NE(ReadFile(Path()).find("<Tls>0</Tls>\r\n<Gga>fixed</Gga>\r\n"
                                    "<GgaPosition>30.5,114.39,25</GgaPosition>\r\n"
                                    "<GgaEvery>5</GgaEvery>\r\n</Input>"),
              std::string::npos);
    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    EXPECT_TRUE(read == values);

    struct Case {
        const char* input;  // the children of <Input>
        const char* gga;
        int every;
    };
    // Gga is trimmed, and an unknown mode reads as off. GgaEvery 30 is kept, while 0 and 3601 both
    // give the default 10.
    const Case cases[] = {
        {"<Gga>stream</Gga><GgaEvery>30</GgaEvery>", "stream", 30},
        {"<Gga>sometimes</Gga><GgaEvery>0</GgaEvery>", "off", 10},
        {"<Gga> fixed </Gga><GgaEvery>3601</GgaEvery>", "fixed", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        WriteFile(Path(), std::string("<StelvaneExtra version=\"1\"><Input>") + c.input +
                              "</Input></StelvaneExtra>");
        // read is reused between cases. The first two expect values different from what the
        // previous load left, so each load sets these fields rather than keeping them.
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_EQ(read.strGga, c.gga);
        EXPECT_EQ(read.nGgaEvery, c.every);
    }
}

TEST_F(ExtraSettingsFile, CorrectionsOptionsOfAnOutputAreWrittenOnlyWhenUsedAndReadBack) {
    ExtraSettings values = Sample();
    values.outputs[0].bWaitForRtcm = 1;
    // Only the first output gets these options; the second keeps none.
    values.outputs[0].nIdleLogout = 120;
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));
    const std::string written = ReadFile(Path());
    EXPECT_NE(written.find("<Tls>0</Tls>\r\n<WaitForRtcm>1</WaitForRtcm>\r\n"
                           "<IdleLogout>120</IdleLogout>\r\n</Output>"),
              std::string::npos);
    // The search starts at the end of the first output, so the second output, without these
    // options, must write neither.
    EXPECT_EQ(written.find("<WaitForRtcm>", written.find("</Output>")), std::string::npos)
        << "an output without them has none";
    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    EXPECT_TRUE(read == values);
}

TEST_F(ExtraSettingsFile,
       ExtraOutputsWaitForCorrectionsUnlessTheFileSaysNotAndTheMainOutputDoesNot) {
    struct Case {
        const char* name;
        const char* body;  // inside <StelvaneExtra>
        int mainWaits;
        int extraWaits;
    };
    // Without WaitForRtcm, the main output does not wait and an extra output does. An extra
    // output's explicit 0 holds. A main output told to wait leaves the extra output waiting too.
    const std::vector<Case> cases = {
        {"a file of old: the main output as before, an extra output waits",
         "<MainOutput/><Outputs><Output><Host>h</Host></Output></Outputs>", 0, 1},
        {"an extra output told not to wait",
         "<Outputs><Output><WaitForRtcm>0</WaitForRtcm></Output></Outputs>", 0, 0},
        {"a main output told to wait",
         "<MainOutput><WaitForRtcm>1</WaitForRtcm></MainOutput><Outputs><Output/></Outputs>", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(),
                  std::string("<StelvaneExtra version=\"1\">") + c.body + "</StelvaneExtra>");
        ExtraSettings read;
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
        EXPECT_EQ(read.mainLink.bWaitForRtcm, c.mainWaits);
        ASSERT_EQ(read.outputs.size(), 1u);
        EXPECT_EQ(read.outputs[0].bWaitForRtcm, c.extraWaits);
        // Written and read again, the choice stays.
        ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), read));
        ExtraSettings again;
        ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), again), ExtraLoadResult::kLoaded);
        EXPECT_TRUE(again == read);
    }
}

TEST_F(ExtraSettingsFile, BackupCastersOfAnOutputAreWrittenOnlyWhenUsedAndReadBack) {
    ExtraSettings values = Sample();
    values.outputs[0].strBackup1 = "backup.example.net:2101";
    values.outputs[0].strBackup2 = "[2001:db8::1]:2101";
    values.outputs[0].nFailoverAfter = 60;
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));
    const std::string written = ReadFile(Path());
    // Once backups are in use, the whole group is written, with ReturnAfter at its default of 600.
    EXPECT_NE(written.find("<Backup1>backup.example.net:2101</Backup1>\r\n"
                           "<Backup2>[2001:db8::1]:2101</Backup2>\r\n"
                           "<FailoverAfter>60</FailoverAfter>\r\n<ReturnAfter>600</ReturnAfter>\r\n"
                           "</Output>"),
              std::string::npos);
    // As with the correction options, the second output writes no Backup1.
    EXPECT_EQ(written.find("<Backup1>", written.find("</Output>")), std::string::npos)
        << "an output without them has none";
    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    EXPECT_TRUE(read == values);
}

TEST_F(ExtraSettingsFile, MainOutputLinkOptionsAreWrittenOnlyWhenUsedAndReadBack) {
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), Sample()));
    EXPECT_NE(ReadFile(Path()).find("<Tls>0</Tls>\r\n</MainOutput>"), std::string::npos)
        << "a main output without them writes the element of old";

    ExtraSettings values = Sample();
    values.mainLink.bWaitForRtcm = 1;
    values.mainLink.nIdleLogout = 300;
    values.mainLink.strBackup1 = "[2001:db8::7]:2101";
    values.mainLink.nReturnAfter = 900;
    ASSERT_TRUE(settings::SaveExtraSettingsFile(Path(), values));
    // With any link option set, the main output writes all five, with Backup2 self-closed when
    // empty and FailoverAfter at its default of 120.
    EXPECT_NE(ReadFile(Path()).find("<Tls>0</Tls>\r\n<WaitForRtcm>1</WaitForRtcm>\r\n"
                                    "<IdleLogout>300</IdleLogout>\r\n"
                                    "<Backup1>[2001:db8::7]:2101</Backup1>\r\n<Backup2/>\r\n"
                                    "<FailoverAfter>120</FailoverAfter>\r\n"
                                    "<ReturnAfter>900</ReturnAfter>\r\n</MainOutput>"),
              std::string::npos);
    ExtraSettings read;
    ASSERT_EQ(settings::LoadExtraSettingsFile(Path(), read), ExtraLoadResult::kLoaded);
    EXPECT_TRUE(read == values);
    // The main output's link options are held apart from the outputs, which save and load
    // unchanged.
    EXPECT_TRUE(read.outputs[0] == values.outputs[0]) << "the outputs keep their own options";
}
