// The extra outputs dialog as the program shows it: opened by the main window's button as a
// modal box over it, every control inside the window and not cut off, passwords masked, and
// what the user types stored when 确定 is pressed; in either language.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/ExtraOutputsResource.h"
#include "app/StelvaneDlg.h"
#include "gui/QtDialogView.h"
#include "gui/QtEventLoop.h"
#include "platform/AppDir.h"
#include "tests/i18n/LanguageScope.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform;
using app::ExtraControlId;
using app::ExtraField;

TEST(ExtraOutputsWindowTest, ButtonOpensTheDialogOverTheMainWindowAndTakesWhatIsTyped) {
    for (const Language language : {Language::kChinese, Language::kEnglish}) {
        SCOPED_TRACE(language == Language::kChinese ? "Chinese" : "English");
        i18ntest::LanguageScope scope(language);
        testsupport::TempDir dir;
        testsupport::MessageBoxRecorder boxes;
        SetProgramDirectory(dir.Str());
        const DialogViewFactory previous = gui::QtDialogView::Install();
        gui::QtEventLoop loop;
        app::CStelvaneDlg dlg(&loop);
        dlg.m_listSerialPorts = [] { return std::vector<std::string>{}; };

        bool modalOverMain = false, passwordMasked = false;
        std::vector<std::string> outside;
        loop.Post([&] {
            gui::DialogWindow* main = gui::QtDialogView::TopWindow();
            loop.Post([&, main] {
                gui::DialogWindow* extra = gui::QtDialogView::TopWindow();
                ASSERT_NE(extra, main);
                modalOverMain = extra->parentWidget() == main && extra->isModal();
                const auto& entries = extra->Dialog().Template().controls;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const QWidget* widget = extra->WidgetAt(i);
                    if (!extra->rect().contains(widget->geometry()) ||
                        (!entries[i].text.empty() &&
                         widget->width() < widget->sizeHint().width())) {
                        outside.push_back(entries[i].text + " #" + std::to_string(entries[i].id));
                    }
                }
                auto* password = qobject_cast<QLineEdit*>(
                    extra->WidgetFor(ExtraControlId(0, ExtraField::kPassword)));
                passwordMasked = password && password->echoMode() == QLineEdit::Password;
                QTest::mouseClick(extra->WidgetFor(ExtraControlId(0, ExtraField::kEnabled)),
                                  Qt::LeftButton);
                QTest::keyClicks(extra->WidgetFor(ExtraControlId(0, ExtraField::kHost)),
                                 "10.0.0.9");
                QTest::keyClicks(password, "secret");
                QTest::mouseClick(extra->WidgetFor(IDOK), Qt::LeftButton);
                loop.Post([main] { QTest::mouseClick(main->WidgetFor(IDOK), Qt::LeftButton); });
            });
            QTest::mouseClick(main->WidgetFor(app::IDC_EXTRA_OUTPUTS), Qt::LeftButton);
        });
        dlg.DoModal();
        SetDialogViewFactory(previous);

        EXPECT_TRUE(modalOverMain);
        EXPECT_TRUE(outside.empty()) << outside.front();
        EXPECT_TRUE(passwordMasked);
        ASSERT_EQ(dlg.m_extraSettings.outputs.size(), 1u);
        EXPECT_EQ(dlg.m_extraSettings.outputs[0].bEnabled, 1);
        EXPECT_EQ(dlg.m_extraSettings.outputs[0].strHost, "10.0.0.9");
        EXPECT_EQ(dlg.m_extraSettings.outputs[0].strPassword, "secret");
    }
}

}  // namespace
