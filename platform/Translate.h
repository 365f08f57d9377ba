#pragma once
// The program's texts are Chinese and are their own message ids: Tr() returns the text to
// show for one of them in the language chosen at start-up. Values that are stored or compared
// by the logic never go through Tr(); only what is shown does.
#include <optional>
#include <string>

#include "common/TextMark.h"

namespace platform {

enum class Language { kChinese, kEnglish };

// The shown form of a Chinese text; the text itself when no translation applies.
// The pointer stays valid as long as the argument does (a translation lives for the whole
// program). Any thread.
const char* Tr(const char* chinese);

// The language Tr() translates into; Chinese until UseLanguage says otherwise.
Language CurrentLanguage();

// Makes Tr() answer in language, from now on. English comes from the catalog next to the
// executable (or the installed one); when it cannot be found or the C library will not use
// it, the program stays Chinese and the reason comes back for the caller to print.
// Call it before any thread that shows texts exists: it sets the process's LANGUAGE.
std::optional<std::string> UseLanguage(Language language);

}  // namespace platform
