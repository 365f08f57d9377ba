#pragma once
// Which language the program speaks: --lang first, then the locale as the C library reads it.
// Pure functions; any thread.
#include <functional>
#include <optional>
#include <string_view>

#include "platform/Translate.h"

namespace platform {

// The value of --lang: "zh" or "en"; anything else is no language.
std::optional<Language> ParseLanguageOption(std::string_view value);

// The language of the locale, with getenv reading the environment. LC_ALL, LC_MESSAGES and
// LANG name the locale, the first that is set and not empty. Unset, C, POSIX and C.<codeset>
// mean Chinese, and LANGUAGE is ignored then, as the C library ignores it for the C locale.
// Otherwise the first entry of LANGUAGE, when set, overrides the locale's language. Chinese
// for a language starting with "zh", English for every other language.
Language LanguageOfEnvironment(const std::function<const char*(const char*)>& getenv);

// The language of an option value when there is one, otherwise of the process's environment.
Language ChooseLanguage(std::optional<Language> option);

// One line for --help.
inline constexpr const char* kLanguageOptionHelp =
    "  --lang zh|en\n"
    "             the language of the window and the messages, Chinese or English;\n"
    "             default: the locale's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), Chinese\n"
    "             for a Chinese, C or POSIX locale and English for any other\n";

}  // namespace platform
