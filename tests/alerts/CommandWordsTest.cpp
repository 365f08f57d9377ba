// The alert's command split into words as a shell splits them, and nothing more of a shell.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "alerts/CommandWords.h"

namespace {

// Each case gives the expected words, or nullopt when the text cannot be split.
TEST(CommandWords, SplitAsAShellSplitsWords) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* text;
        std::optional<Words> words;
    };
    const std::vector<Case> cases = {
        {"blanks separate", "  notify  --to ops\tdesk ", Words{"notify", "--to", "ops", "desk"}},
        {"single quotes keep everything", "a 'b \"c\" \\d $e'", Words{"a", "b \"c\" \\d $e"}},
        {"double quotes keep blanks, take four escapes", R"(a "b c \" \\ \$ \` \n")",
         Words{"a", R"(b c " \ $ ` \n)"}},
        {"a backslash keeps the next character", R"(a\ b c\"d)", Words{"a b", "c\"d"}},
        {"quotes join into one word", R"(x'y'"z"w)", Words{"xyzw"}},
        {"an empty quoted word stays", "a '' b", Words{"a", "", "b"}},
        {"no shell: variables, pipes and globs are words", "echo $HOME | cat *",
         Words{"echo", "$HOME", "|", "cat", "*"}},
        {"nothing", "   ", Words{}},
        {"an open single quote", "a 'b", std::nullopt},
        {"an open double quote", "a \"b", std::nullopt},
        {"a trailing backslash", "a b\\", std::nullopt},
    };
    // SCOPED_TRACE names the failing case, since all cases share one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alerts::SplitCommandWords(c.text), c.words);
    }
}

}  // namespace
