#pragma once
// A test's language: Tr() answers in it for the scope, Chinese again afterwards.
#include <gtest/gtest.h>

#include "platform/Translate.h"

namespace i18ntest {

class LanguageScope {
  public:
    explicit LanguageScope(platform::Language language) {
        const auto problem = platform::UseLanguage(language);
        EXPECT_EQ(problem, std::nullopt) << *problem;
    }
    ~LanguageScope() { platform::UseLanguage(platform::Language::kChinese); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

}  // namespace i18ntest
