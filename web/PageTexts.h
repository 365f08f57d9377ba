#pragma once
// The texts the pages show, in the program's language. Pages name each text by its Chinese
// text, the catalog's message id: `{{电文}}` in an HTML page, t('电文') in a script. The
// list below is where the catalog finds them, so every text a page uses must be in it.
// Pure; any thread once the language is chosen.
#include <span>
#include <string>
#include <string_view>

namespace web {

// Every text the pages use, in Chinese.
std::span<const char* const> PageTexts();

// {"<Chinese>": "<shown>", ...} for every text, the Settings page's too
// (SettingsPageTexts.h): what a script's t() looks up.
std::string PageTextsJson();

// An HTML page with {{text}} replaced by the text as shown (escaped for HTML), {{@lang}}
// by the language's tag and {{@texts}} by PageTextsJson() made safe inside <script>.
std::string FillPage(std::string_view page);

}  // namespace web
