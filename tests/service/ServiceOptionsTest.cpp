/*
 * Checks ParseServiceOptions against argument lists, each given after a program name as argv[0]. A
 * failure case only needs part of its error text to appear. A success case compares every parsed
 * field with the case. The second test covers --lang: the last value wins, no --lang leaves the
 * language unset, and the help text must mention the option.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/ServiceOptions.h"

namespace {

using namespace std::chrono_literals;
using service::ParseServiceOptions;

// The defaults of the later fields are the values expected when no argument sets them: a 10 s
// first restart delay, a 5 minute ceiling, a 1 minute healthy run, a 10 minute stream summary, and
// no directory or web address.
struct OptionsCase {
    const char* name;
    std::vector<const char*> args;
    const char* error;  // part of the error text; "" for success
    std::string dir = "";
    bool help = false;
    std::chrono::milliseconds delay = 10s;
    std::chrono::milliseconds maxDelay = 5min;
    std::chrono::milliseconds healthy = 1min;
    std::chrono::milliseconds summary = 10min;
    std::string web = "";
};

TEST(ServiceOptions, ParsesTheCommandLine) {
    // Worked rules from these cases: with a first delay of 20000 ms and a maximum of 5 ms, both
    // come out as 20 s. --stream-summary takes whole minutes, 0 included, while
    // --stream-summary-ms takes milliseconds. --web accepts only a numeric address, or a bracketed
    // IPv6 one, with a port.
    const OptionsCase kCases[] = {
        {"nothing", {}, ""},
        {"--dir DIR", {"--dir", "/var/lib/stelvane"}, "", "/var/lib/stelvane"},
        {"--dir=DIR", {"--dir=rel/dir"}, "", "rel/dir"},
        {"--help", {"--help"}, "", "", true},
        {"restart times for tests",
         {"--restart-delay-ms", "200", "--restart-max-ms=800", "--healthy-run-ms", "1000"},
         "",
         "",
         false,
         200ms,
         800ms,
         1000ms},
        {"a maximum below the first delay is raised to it",
         {"--restart-delay-ms", "20000", "--restart-max-ms", "5"},
         "",
         "",
         false,
         20s,
         20s},
        {"--stream-summary MINUTES",
         {"--stream-summary", "30"},
         "",
         "",
         false,
         10s,
         5min,
         1min,
         30min},
        {"--stream-summary 0 turns it off",
         {"--stream-summary=0"},
         "",
         "",
         false,
         10s,
         5min,
         1min,
         0min},
        {"--stream-summary-ms",
         {"--stream-summary-ms", "400"},
         "",
         "",
         false,
         10s,
         5min,
         1min,
         400ms},
        {"--web ADDRESS:PORT",
         {"--web", "127.0.0.1:8421"},
         "",
         "",
         false,
         10s,
         5min,
         1min,
         10min,
         "127.0.0.1:8421"},
        {"--web=[::1]:PORT",
         {"--web=[::1]:9000"},
         "",
         "",
         false,
         10s,
         5min,
         1min,
         10min,
         "[::1]:9000"},
        {"--web with a host name", {"--web", "localhost:8421"}, "--web needs ADDRESS:PORT"},
        {"--web without a port", {"--web", "127.0.0.1"}, "--web needs ADDRESS:PORT"},
        {"--web without its value", {"--web"}, "--web needs ADDRESS:PORT"},
        {"a summary period below zero", {"--stream-summary", "-1"}, "needs a number of minutes"},
        {"a summary period in hours", {"--stream-summary", "1h"}, "needs a number of minutes"},
        {"a summary period without its value", {"--stream-summary"}, "needs a number of minutes"},
        {"--dir without its value", {"--dir"}, "--dir needs a directory"},
        {"--dir with an empty value", {"--dir="}, "--dir needs a directory"},
        {"an unknown option", {"--verbose"}, "unknown option '--verbose'"},
        {"a stray argument", {"stelvane.cfg"}, "unknown option 'stelvane.cfg'"},
        {"--help with a value", {"--help=yes"}, "--help takes no value"},
        {"a delay of zero", {"--restart-delay-ms", "0"}, "positive number"},
        {"a delay with a unit", {"--healthy-run-ms", "60s"}, "positive number"},
        {"a delay without its value", {"--restart-max-ms"}, "positive number"},
    };
    for (const OptionsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The parser sees the case's own arguments from index 1 on, as in a real command line.
        std::vector<const char*> argv{"stelvaned"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = ParseServiceOptions(static_cast<int>(argv.size()), argv.data());
        // A non-empty expected error marks a failure case. Only a substring is checked, so the
        // message may say more, and the options are not examined.
        if (*c.error) {
            EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
            continue;
        }
        // ASSERT_EQ leaves the whole test on failure, so once a success case reports an error, the
        // later cases are not run.
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.options.dir, c.dir);
        EXPECT_EQ(result.options.help, c.help);
        EXPECT_EQ(result.options.restart.initialDelay, c.delay);
        EXPECT_EQ(result.options.restart.maxDelay, c.maxDelay);
        EXPECT_EQ(result.options.restart.healthyRun, c.healthy);
        EXPECT_EQ(result.options.streamSummary, c.summary);
        EXPECT_EQ(result.options.webListen, c.web);
    }
}

TEST(ServiceOptions, LangChoosesTheLanguage) {
    using platform::Language;
    struct LangCase {
        std::vector<const char*> args;
        std::optional<Language> language;
        const char* error;
    };
    // The repeated --lang case shows the last value wins. A missing or unknown language gives the
    // same error text.
    const LangCase kCases[] = {
        {{}, std::nullopt, ""},
        {{"--lang", "en"}, Language::kEnglish, ""},
        {{"--lang=zh"}, Language::kChinese, ""},
        {{"--lang", "zh", "--lang", "en"}, Language::kEnglish, ""},
        {{"--lang", "fr"}, std::nullopt, "--lang needs zh or en"},
        {{"--lang"}, std::nullopt, "--lang needs zh or en"},
    };
    for (const LangCase& c : kCases) {
        std::vector<const char*> argv{"stelvaned"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = ParseServiceOptions(static_cast<int>(argv.size()), argv.data());
        // Here the error must match exactly, the empty success text included, not just contain a
        // substring.
        EXPECT_EQ(result.error, c.error) << argv.size();
        if (!*c.error) {
            EXPECT_EQ(result.options.language, c.language) << argv.size();
        }
    }
    // The help text must name the option together with both of its values.
    EXPECT_NE(service::ServiceHelpText().find("--lang zh|en"), std::string::npos);
}

}  // namespace
