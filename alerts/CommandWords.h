#pragma once
// The Command of <Alerts> split into a program and its arguments as a POSIX shell splits
// words: blanks separate, single quotes keep everything, double quotes keep everything but
// \" \\ \$ \` and a backslash outside quotes keeps the next character. Nothing else of a
// shell (no variables, globs, pipes or redirections): the words are run as they are. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace alerts {

// Empty optional for an unterminated quote or a trailing backslash.
std::optional<std::vector<std::string>> SplitCommandWords(std::string_view text);

}  // namespace alerts
