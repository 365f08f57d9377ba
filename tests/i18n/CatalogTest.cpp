// The English catalog as the program uses it: found next to the executable and read by the
// C library even where the process's locale is C, every message id giving its English.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Translate.h"
#include "tests/i18n/ChineseText.h"
#include "tests/i18n/LanguageScope.h"

namespace {

using platform::Language;
using platform::Tr;

// The text of a PO string line: what lies between its quotes, escapes resolved.
std::string Unquote(const std::string& line) {
    const auto open = line.find('"');
    std::string text;
    for (auto i = open + 1; i + 1 < line.size(); ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        const char e = line[++i];
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    }
    return text;
}

// (msgid, msgstr) of every message in the PO file, the header left out.
std::vector<std::pair<std::string, std::string>> ReadCatalogSource(const char* path) {
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> messages;
    std::string line;
    std::string* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            messages.emplace_back();
            current = &messages.back().first;
        } else if (line.rfind("msgstr ", 0) == 0) {
            current = &messages.back().second;
        } else if (line.rfind('"', 0) != 0) {
            current = nullptr;
            continue;
        }
        if (current) *current += Unquote(line);
    }
    std::erase_if(messages, [](const auto& m) { return m.first.empty(); });
    return messages;
}

TEST(Catalog, EveryMessageHasItsEnglishAndChineseStaysItself) {
    // The test's own locale is C, as on a machine with no English locale generated.
    std::setlocale(LC_ALL, "C");
    const auto messages = ReadCatalogSource(STELVANE_CATALOG_SOURCE);
    ASSERT_GT(messages.size(), 100u);
    {
        i18ntest::LanguageScope english(Language::kEnglish);
        ASSERT_EQ(platform::CurrentLanguage(), Language::kEnglish);
        for (const auto& [chinese, english] : messages) {
            EXPECT_FALSE(english.empty()) << chinese;
            EXPECT_FALSE(i18ntest::HasChinese(english)) << english;
            EXPECT_EQ(std::string(Tr(chinese.c_str())), english) << chinese;
        }
        EXPECT_STREQ(Tr("COM33"), "COM33") << "a text without a translation is itself";
        EXPECT_STREQ(Tr(""), "") << "never the catalog's header";
    }
    for (const auto& [chinese, english] : messages) {
        const char* id = chinese.c_str();
        EXPECT_EQ(Tr(id), id) << "the Chinese program shows its message ids themselves";
    }
}

}  // namespace
