// The pages built into the program: every text they show goes through the catalog, no
// script runs inline, and the answers carry the headers a page needs; in both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "tests/i18n/LanguageScope.h"
#include "web/JsonReader.h"
#include "web/PageFiles.h"
#include "web/PageTexts.h"
#include "web/Pages.h"
#include "web/SettingsPageTexts.h"

namespace {

// Every text a page names: {{text}} in HTML, t('text') in a script.
std::set<std::string> TextsNamedByPages() {
    // The HTML pattern skips names starting with '@', such as {{@lang}} and {{@texts}}, which
    // FillPage fills from the language and the catalog rather than from a listed text. A name ends
    // at its first '}', so "{{a}}{{b}}" yields the two names a and b.
    static const std::regex kHtml(R"(\{\{([^@}][^}]*)\}\})");
    // The \b keeps a call such as set('x') from counting as t('x'). A captured text cannot hold a
    // single quote, since the capture stops at the first one.
    static const std::regex kScript(R"(\bt\('([^']*)'\))");
    std::set<std::string> named;
    for (const web::PageFile& file : web::PageFiles()) {
        const std::string content(file.content);
        // Any file whose name does not end in .html is searched as a script.
        const std::regex& pattern = file.name.ends_with(".html") ? kHtml : kScript;
        for (auto m = std::sregex_iterator(content.begin(), content.end(), pattern);
             m != std::sregex_iterator(); ++m) {
            // Group 1 is the text without its braces or quotes. The set folds a text named by
            // several files into one entry.
            named.insert((*m)[1]);
        }
    }
    return named;
}

// Each text a page names must be in one of the two lists. Each text of PageTexts must also be
// named by some page. SettingsPageTexts is checked only in the first direction.
TEST(Pages, EveryTextAPageShowsIsInTheCatalogsList) {
    const auto list = web::PageTexts();
    const auto settings = web::SettingsPageTexts();
    const std::set<std::string> listed(list.begin(), list.end());
    std::set<std::string> all = listed;
    all.insert(settings.begin(), settings.end());
    const std::set<std::string> named = TextsNamedByPages();
    // More than 50 names shows the files were found and matched. With no files, both loops below
    // would pass with nothing to check.
    EXPECT_GT(named.size(), 50u) << "the pages were read";
    for (const std::string& text : named) EXPECT_TRUE(all.contains(text)) << text;
    for (const std::string& text : listed) EXPECT_TRUE(named.contains(text)) << "unused: " << text;

    // What t() finds: every text of both lists, each once.
    const std::optional<web::JsonValue> json = web::ReadJson(web::PageTextsJson());
    ASSERT_TRUE(json);
    // The object must have as many members as the union of both lists, so a text that is in both
    // lists counts once.
    EXPECT_EQ(std::get<web::JsonValue::Object>(json->value).size(), all.size());
}

TEST(Pages, NoScriptRunsInline) {
    static const std::regex kScriptTag(R"(<script\b[^>]*>)");
    // Each page must hold exactly two script tags. Each one either loads a file by a path on the
    // same server or holds JSON data, which the browser does not run.
    for (const std::string name : {"login.html", "app.html"}) {
        SCOPED_TRACE(name);
        const web::Response page = web::PageAnswer(name);
        ASSERT_EQ(page.status, 200);
        int scripts = 0;
        for (auto m = std::sregex_iterator(page.body.begin(), page.body.end(), kScriptTag);
             m != std::sregex_iterator(); ++m, ++scripts) {
            const std::string tag = m->str();
            EXPECT_TRUE(tag.find(" src=\"/") != std::string::npos ||
                        tag.find("type=\"application/json\"") != std::string::npos)
                << tag;
        }
        EXPECT_EQ(scripts, 2);
        // Event handler attributes and inline styles would need an 'unsafe' source in the policy,
        // which the checks below forbid.
        EXPECT_EQ(page.body.find(" on"), std::string::npos) << "no event handler attributes";
        EXPECT_EQ(page.body.find("style=\""), std::string::npos);
        // A "{{" left in the body would mean FillPage left a placeholder unfilled.
        EXPECT_EQ(page.body.find("{{"), std::string::npos) << "every text filled in";
        EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
        const std::string policy = page.Header("Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
        EXPECT_EQ(policy.find("unsafe"), std::string::npos);
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    }
}

// No LanguageScope is set, so the default language fills {{@lang}} with zh-CN. A text that the
// catalog lacks, such as the markup case, is shown as its own name, escaped for HTML. A "{{" with
// no closing "}}" is left as it is.
TEST(Pages, TextsAreFilledInAndEscaped) {
    struct Case {
        const char* name;
        const char* page;
        const char* filled;
    };
    const Case cases[] = {
        {"a text", "<p>{{电文}}</p>", "<p>电文</p>"},
        {"the language", "<html lang=\"{{@lang}}\">", "<html lang=\"zh-CN\">"},
        {"markup in a text", "{{a<b & \"c\"}}", "a&lt;b &amp; &quot;c&quot;"},
        {"an open brace pair left as it is", "a {{ b", "a {{ b"},
        {"two texts", "{{输入}}{{输出}}", "输入输出"},
    };
    for (const Case& c : cases) EXPECT_EQ(web::FillPage(c.page), c.filled) << c.name;

    // The texts' JSON inside a script element: "</script>" in a text cannot end it.
    const std::string filled = web::FillPage("{{@texts}}");
    // With no '<' anywhere in the JSON, a text holding "</script>" cannot close the script element
    // it is placed in.
    EXPECT_EQ(filled.find('<'), std::string::npos);
    const std::optional<web::JsonValue> texts = web::ReadJson(filled);
    ASSERT_TRUE(texts);
    const web::JsonValue* logIn = texts->Find("登录");
    ASSERT_TRUE(logIn);
    // In Chinese, each text maps to itself, because the catalog's keys are the Chinese texts.
    EXPECT_EQ(std::get<std::string>(logIn->value), "登录");
}

TEST(Pages, InEnglishThePagesSpeakEnglish) {
    // The scope sets English only until it ends, so the other tests keep the default language.
    i18ntest::LanguageScope english(platform::Language::kEnglish);
    const web::Response login = web::PageAnswer("login.html");
    EXPECT_NE(login.body.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(login.body.find(">Log in</button>"), std::string::npos) << login.body;
    const std::optional<web::JsonValue> texts = web::ReadJson(web::PageTextsJson());
    ASSERT_TRUE(texts);
    const web::JsonValue* late = texts->Find("迟到");
    ASSERT_TRUE(late);
    // Both the filled page and the JSON for t() follow the language in force when they are built.
    EXPECT_EQ(std::get<std::string>(late->value), "late");
}

TEST(Pages, FilesHaveTheirTypesAndUnknownOnesAreNotFound) {
    struct Case {
        const char* name;
        int status;
        const char* type;
    };
    const Case cases[] = {
        {"app.js", 200, "text/javascript; charset=utf-8"},
        {"login.js", 200, "text/javascript; charset=utf-8"},
        {"style.css", 200, "text/css; charset=utf-8"},
        {"../web/Pages.cpp", 404, "text/plain; charset=utf-8"},
        {"", 404, "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const web::Response answer = web::PageAnswer(c.name);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.Header("Content-Type"), c.type);
    }
    const web::PageFile* script = nullptr;
    for (const web::PageFile& file : web::PageFiles()) {
        if (file.name == "app.js") script = &file;
    }
    ASSERT_TRUE(script);
    // The body equals the built-in content byte for byte, so scripts are not passed through
    // FillPage.
    EXPECT_EQ(web::PageAnswer("app.js").body, script->content) << "scripts are sent as they are";
}

}  // namespace
