// Which language the program speaks, from --lang and the locale's variables.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/LanguageChoice.h"

namespace {

using platform::Language;
constexpr Language zh = Language::kChinese;
constexpr Language en = Language::kEnglish;

struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> variables;
    Language expected;
};

TEST(LanguageChoice, FollowsTheLocaleAsTheCLibraryReadsIt) {
    const EnvironmentCase kCases[] = {
        {"nothing set", {}, zh},
        {"zh_CN.UTF-8", {{"LANG", "zh_CN.UTF-8"}}, zh},
        {"zh_TW.UTF-8", {{"LANG", "zh_TW.UTF-8"}}, zh},
        {"C", {{"LANG", "C"}}, zh},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, zh},
        {"POSIX", {{"LC_ALL", "POSIX"}}, zh},
        {"en_US.UTF-8", {{"LANG", "en_US.UTF-8"}}, en},
        {"de_DE.UTF-8", {{"LANG", "de_DE.UTF-8"}}, en},
        {"an empty LANG is unset", {{"LANG", ""}}, zh},
        {"LC_ALL before LC_MESSAGES and LANG",
         {{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
         en},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, zh},
        {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}, en},
        {"LANGUAGE overriding LANG: English",
         {{"LANGUAGE", "en_US:en"}, {"LANG", "zh_CN.UTF-8"}},
         en},
        {"LANGUAGE overriding LANG: Chinese",
         {{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}},
         zh},
        {"LANGUAGE of another language", {{"LANGUAGE", "de"}, {"LANG", "zh_CN.UTF-8"}}, en},
        {"LANGUAGE is ignored with the C locale", {{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, zh},
        {"LANGUAGE is ignored without a locale", {{"LANGUAGE", "en"}}, zh},
        {"an empty LANGUAGE leaves the locale", {{"LANGUAGE", ""}, {"LANG", "de_DE.UTF-8"}}, en},
    };
    for (const EnvironmentCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto getenv = [&c](const char* name) -> const char* {
            const auto it = c.variables.find(name);
            return it == c.variables.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(platform::LanguageOfEnvironment(getenv), c.expected);
    }
}

TEST(LanguageChoice, TheOptionNamesALanguageAndOverridesTheLocale) {
    EXPECT_EQ(platform::ParseLanguageOption("zh"), zh);
    EXPECT_EQ(platform::ParseLanguageOption("en"), en);
    for (const char* bad : {"", "EN", "english", "de", "zh_CN"}) {
        EXPECT_EQ(platform::ParseLanguageOption(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(platform::ChooseLanguage(en), en);
    EXPECT_EQ(platform::ChooseLanguage(zh), zh);
}

}  // namespace
