#include "platform/LanguageChoice.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool IsCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

Language LanguageOfName(std::string_view name) {
    return name.starts_with("zh") ? Language::kChinese : Language::kEnglish;
}

std::string_view Variable(const std::function<const char*(const char*)>& getenv, const char* name) {
    const char* value = getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::optional<Language> ParseLanguageOption(std::string_view value) {
    if (value == "zh") return Language::kChinese;
    if (value == "en") return Language::kEnglish;
    return std::nullopt;
}

Language LanguageOfEnvironment(const std::function<const char*(const char*)>& getenv) {
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Variable(getenv, name);
        if (!locale.empty()) break;
    }
    if (IsCLocale(locale)) return Language::kChinese;
    const std::string_view languages = Variable(getenv, "LANGUAGE");
    const std::string_view first = languages.substr(0, languages.find(':'));
    return LanguageOfName(first.empty() ? locale : first);
}

Language ChooseLanguage(std::optional<Language> option) {
    if (option) return *option;
    return LanguageOfEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace platform
