// The shaping dialog as the program shows it: every control inside the window and not cut
// off, in either language; what is typed is taken on 确定.
#include <gtest/gtest.h>

#include <QTest>

#include "app/ShapingDlg.h"
#include "app/ShapingResource.h"
#include "gui/QtDialogView.h"
#include "gui/QtEventLoop.h"
#include "tests/i18n/LanguageScope.h"
#include "tests/support/MessageBoxRecorder.h"

namespace {

using namespace platform;

TEST(ShapingWindowTest, EveryControlFitsAndWhatIsTypedIsTaken) {
    for (const Language language : {Language::kChinese, Language::kEnglish}) {
        SCOPED_TRACE(language == Language::kChinese ? "Chinese" : "English");
        i18ntest::LanguageScope scope(language);
        testsupport::MessageBoxRecorder boxes;
        const DialogViewFactory previous = gui::QtDialogView::Install();
        gui::QtEventLoop loop;
        app::CShapingDlg dlg({}, false, &loop);
        std::vector<std::string> outside;
        loop.Post([&] {
            gui::DialogWindow* window = gui::QtDialogView::TopWindow();
            const auto& entries = window->Dialog().Template().controls;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const QWidget* widget = window->WidgetAt(i);
                if (!window->rect().contains(widget->geometry()) ||
                    (!entries[i].text.empty() && widget->width() < widget->sizeHint().width())) {
                    outside.push_back(entries[i].text + " #" + std::to_string(entries[i].id));
                }
            }
            QTest::keyClicks(window->WidgetFor(app::IDC_SHAPING_MESSAGES), "1074 1230");
            QTest::mouseClick(window->WidgetFor(app::IDC_SHAPING_MSM4), Qt::LeftButton);
            QTest::mouseClick(window->WidgetFor(IDOK), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        SetDialogViewFactory(previous);
        for (const std::string& text : outside) ADD_FAILURE() << "cut off or outside: " << text;
        EXPECT_EQ(dlg.Options().messages, (std::vector<int>{1074, 1230}));
        EXPECT_TRUE(dlg.Options().msm4);
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

}  // namespace
