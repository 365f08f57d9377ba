#pragma once
// Finding Chinese in a text the English program shows.
#include <string>
#include <string_view>

namespace i18ntest {

// True when text holds a CJK ideograph or CJK punctuation (full-width comma, brackets…).
bool HasChinese(std::string_view text);

// The lines of text that hold Chinese, each on a line of its own; empty when none.
std::string ChineseLines(const std::string& text);

}  // namespace i18ntest
