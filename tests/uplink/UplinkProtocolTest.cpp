/*
 * Checks the uplink's protocol pieces without any socket. It pins the exact login bytes
 * BuildLoginRequest makes for each LoginForm and the verdict ClassifyAnswerLine gives a caster's
 * first answer line. It also checks how RefusalDetail cleans and masks that line before it is
 * shown, and how AnswerLineReader assembles the first line from reads of any size. Each test is a
 * table of cases run in one loop, with the case's name or input streamed into the failure message,
 * so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uplink/AnswerLineReader.h"
#include "uplink/UplinkProtocol.h"

using uplink::AnswerLineReader;
using uplink::AnswerVerdict;
using uplink::LoginForm;

namespace {

// Host and port stay fixed because only the user, password and mount point change between the
// login cases.
ServerInfo Info(std::string user, std::string password, std::string mount) {
    ServerInfo info;
    info.strServerIP = "caster.example";
    info.nServerPort = 2101;
    info.strUser = std::move(user);
    info.strPassword = std::move(password);
    info.strMountpoint = std::move(mount);
    return info;
}

}  // namespace

// The empty case shows that nothing is dropped or defaulted. The request keeps both spaces around
// the empty password and a bare slash for the mount point, and the credentials still encode the
// separating colon.
TEST(UplinkProtocol, LoginRequestIsExactByteForByte) {
    struct Case {
        const char* name;
        ServerInfo info;
        LoginForm form;
        std::string expected;
    };
    // Base64 values by RFC 4648: "user:pass" -> dXNlcjpwYXNz, ":" -> Og==.
    const std::vector<Case> cases = {
        {"first form", Info("user", "pass", "MOUNT1"), LoginForm::kHttpStyle,
         "SOURCE pass /MOUNT1 HTTP/1.1\r\n"
         "Authorization: Basic dXNlcjpwYXNz\r\n"
         "User-Agent: NTRIP Pelmora/2.0\r\n"
         "Connection: close\r\n\r\n"},
        {"empty user, password and mount point", Info("", "", ""), LoginForm::kHttpStyle,
         "SOURCE  / HTTP/1.1\r\n"
         "Authorization: Basic Og==\r\n"
         "User-Agent: NTRIP Pelmora/2.0\r\n"
         "Connection: close\r\n\r\n"},
        {"standard form", Info("user", "pass", "MOUNT1"), LoginForm::kStandard,
         "SOURCE pass /MOUNT1\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::BuildLoginRequest(c.info, c.form), c.expected) << c.name;
    }
}

// kFormRefused means the caster rejected the form of the login rather than the credentials;
// UplinkTest shows the uplink retrying at once in the standard form for such answers. Case and
// surrounding blanks do not matter, but the status must be exactly 200 or a bare OK: "2000",
// "2001", "OKAY" and an empty line are all plain refusals.
TEST(UplinkProtocol, AnswerLineVerdicts) {
    struct Case {
        const char* line;
        AnswerVerdict verdict;
    };
    const std::vector<Case> cases = {
        {"ICY 200 OK", AnswerVerdict::kAccepted},
        {"icy 200 ok", AnswerVerdict::kAccepted},
        {"OK", AnswerVerdict::kAccepted},
        {"  ok \t", AnswerVerdict::kAccepted},
        {"HTTP/1.1 200 OK", AnswerVerdict::kAccepted},
        {"HTTP/1.0 200", AnswerVerdict::kAccepted},
        {"HTTP/1.1 400 Bad Request", AnswerVerdict::kFormRefused},
        {"Not authorized (no NTRIP source)", AnswerVerdict::kFormRefused},
        {"ERROR - no ntrip SOURCE", AnswerVerdict::kFormRefused},
        {"ERROR - Bad Password", AnswerVerdict::kRefused},
        {"HTTP/1.1 401 Unauthorized", AnswerVerdict::kRefused},
        {"HTTP/1.1 2000 OK", AnswerVerdict::kRefused},
        {"ICY 2001", AnswerVerdict::kRefused},
        {"OKAY", AnswerVerdict::kRefused},
        {"", AnswerVerdict::kRefused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::ClassifyAnswerLine(c.line), c.verdict) << '"' << c.line << '"';
    }
}

// Each row pins one rule. Bytes outside printable ASCII are removed, the result is cut to 80
// bytes, and the password or the Basic credentials become ***. The last row shows the removal runs
// before the masking: "s3\x01\0cret" loses its two control bytes, becomes "s3cret" and is then
// masked.
TEST(UplinkProtocol, RefusalDetailIsPrintableShortAndHidesSecrets) {
    const ServerInfo info = Info("user", "s3cret", "M");
    struct Case {
        std::string line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ERROR - Bad Password", "ERROR - Bad Password"},
        {"bad\x01\x7f\xe4\xb8\xad byte", "bad byte"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {"400 SOURCE s3cret /M HTTP/1.1", "400 SOURCE *** /M HTTP/1.1"},
        {"echo Basic dXNlcjpzM2NyZXQ=", "echo Basic ***"},  // base64("user:s3cret")
        {std::string("echo s3\x01\0cret", 13), "echo ***"},  // unprintable bytes inside it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::RefusalDetail(c.line, info), c.expected) << c.line;
    }
}

// Feed returns a line only once one is complete. The loop stops feeding after the first line, so
// later pieces of a case are never seen. A line ends at LF with a preceding CR dropped, and blank
// lines before it are skipped. 300 bytes with no end come back as a line of the first 256.
TEST(AnswerLineReader, TakesTheFirstLineHoweverItArrives) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string line;  // empty: no line yet
    };
    const std::vector<Case> cases = {
        {"CR LF", {"ICY 200 OK\r\n"}, "ICY 200 OK"},
        {"bare LF and data after it", {"OK\nrest"}, "OK"},
        {"split over reads", {"HTTP/1.1 2", "00 OK\r", "\n"}, "HTTP/1.1 200 OK"},
        {"blank lines first", {"\r\n\r\nERROR - Bad Password\r\n"}, "ERROR - Bad Password"},
        {"no line end yet", {"ICY 200"}, ""},
        {"256 bytes without a line end", {std::string(300, 'a')}, std::string(256, 'a')},
    };
    for (const auto& c : cases) {
        AnswerLineReader reader;
        // Stays empty while no line is complete, which value_or turns into the "" the table uses
        // for "no line yet".
        std::optional<std::string> got;
        for (const auto& piece : c.pieces) {
            if (!got) got = reader.Feed(piece);
        }
        EXPECT_EQ(got.value_or(""), c.line) << c.name;
    }
}

// At close, ReceivedAny tells a silent caster from one that answered without a line end, and
// TakePartial hands over that unterminated text. UplinkTest expects such a partial refusal to be
// shown like a full one.
TEST(AnswerLineReader, PartialLineAndSilenceAtClose) {
    AnswerLineReader silent;
    EXPECT_FALSE(silent.ReceivedAny());
    EXPECT_FALSE(silent.TakePartial());

    AnswerLineReader partial;
    EXPECT_FALSE(partial.Feed("ERROR - Bad Password"));
    EXPECT_TRUE(partial.ReceivedAny());
    EXPECT_EQ(partial.TakePartial().value_or(""), "ERROR - Bad Password");
}
