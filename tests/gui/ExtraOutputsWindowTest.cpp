// The connection options as the program shows it: opened by the main window's button as a
// modal box over it, every control inside the window, not cut off and clear of the others on
// its tab, passwords masked, the tabs showing their own controls only, and what the user
// types stored when 确定 is pressed; in either language.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/ExtraOutputsResource.h"
#include "app/LocalOutputsResource.h"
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

// Pairs of controls that stand on the same tab (or on none) and overlap; frames and the tabs
// themselves surround others and are left out.
std::vector<std::string> Overlapping(const gui::DialogWindow& window) {
    // WidgetAt(i) is the widget made for entries[i], so template entries and widgets are matched
    // by index.
    const auto& entries = window.Dialog().Template().controls;
    std::vector<std::string> found;
    const auto framed = [&](std::size_t i) {
        return entries[i].kind == ControlKind::GroupBox || entries[i].kind == ControlKind::Tab;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // j starts after i, so each unordered pair is checked once.
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (framed(i) || framed(j)) continue;
            // Controls on two different tabs never show together, so their overlap is allowed. A
            // page below 0 is on no tab and is checked against every page. For example, pages 0
            // and 1 are skipped, while pages -1 and 1 are compared.
            if (entries[i].page != entries[j].page && entries[i].page >= 0 &&
                entries[j].page >= 0) {
                continue;
            }
            if (window.WidgetAt(i)->geometry().intersects(window.WidgetAt(j)->geometry())) {
                // Each pair is named as "text #id / text #id", so a failure lists both controls.
                found.push_back(entries[i].text + " #" + std::to_string(entries[i].id) + " / " +
                                entries[j].text + " #" + std::to_string(entries[j].id));
            }
        }
    }
    return found;
}

// For each language, the test uses a fresh program directory and a message box recorder, and
// installs the Qt view. The checks run from posted tasks, because DoModal blocks until the main
// dialog ends.
TEST(ExtraOutputsWindowTest, ButtonOpensTheDialogOverTheMainWindowAndTakesWhatIsTyped) {
    for (const Language language : {Language::kChinese, Language::kEnglish}) {
        SCOPED_TRACE(language == Language::kChinese ? "Chinese" : "English");
        i18ntest::LanguageScope scope(language);
        testsupport::TempDir dir;
        testsupport::MessageBoxRecorder boxes;
        SetProgramDirectory(dir.Str());
        // Install returns the factory it replaced. That factory is put back after DoModal returns.
        const DialogViewFactory previous = gui::QtDialogView::Install();
        gui::QtEventLoop loop;
        app::CStelvaneDlg dlg(&loop);
        // An empty port list keeps the test independent of the machine's serial ports.
        dlg.m_listSerialPorts = [] { return std::vector<std::string>{}; };

        bool modalOverMain = false, passwordMasked = false, tabsShowTheirOwn = false;
        std::vector<std::string> outside, overlapping;
        // Posted before DoModal, this task runs once the main dialog's loop is turning, with its
        // window on top.
        loop.Post([&] {
            gui::DialogWindow* main = gui::QtDialogView::TopWindow();
            // Posted before the click that opens the options, this task runs inside the options
            // dialog's own modal loop, with the options window on top.
            loop.Post([&, main] {
                gui::DialogWindow* extra = gui::QtDialogView::TopWindow();
                ASSERT_NE(extra, main);
                modalOverMain = extra->parentWidget() == main && extra->isModal();
                const auto& entries = extra->Dialog().Template().controls;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const QWidget* widget = extra->WidgetAt(i);
                    // A control counts as cut off when its rectangle is not inside the window. A
                    // control with text also counts when it is narrower than its size hint,
                    // meaning the text would not fit.
                    if (!extra->rect().contains(widget->geometry()) ||
                        (!entries[i].text.empty() &&
                         widget->width() < widget->sizeHint().width())) {
                        outside.push_back(entries[i].text + " #" + std::to_string(entries[i].id));
                    }
                }
                overlapping = Overlapping(*extra);
                auto* tabs = qobject_cast<QTabWidget*>(extra->WidgetFor(app::IDC_OPTIONS_TABS));
                ASSERT_NE(tabs, nullptr);
                const auto clickTab = [tabs](int page) {
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                      tabs->tabBar()->tabRect(page).center());
                };
                QWidget* host = extra->WidgetFor(ExtraControlId(0, ExtraField::kHost));
                QWidget* listen =
                    extra->WidgetFor(app::LocalControlId(0, app::LocalField::kListen));
                // The outputs tab shows first: host visible, listen hidden. After clicking the
                // local tab the visibility must swap, and the dialog model must report that page.
                const bool firstPage = host->isVisible() && !listen->isVisible();
                clickTab(app::kPageLocal);
                tabsShowTheirOwn = firstPage && !host->isVisible() && listen->isVisible() &&
                                   extra->Dialog().TabPage() == app::kPageLocal;
                // The test returns to the outputs tab so its controls can take input.
                clickTab(app::kPageOutputs);
                auto* password = qobject_cast<QLineEdit*>(
                    extra->WidgetFor(ExtraControlId(0, ExtraField::kPassword)));
                passwordMasked = password && password->echoMode() == QLineEdit::Password;
                QTest::mouseClick(extra->WidgetFor(ExtraControlId(0, ExtraField::kEnabled)),
                                  Qt::LeftButton);
                QTest::keyClicks(extra->WidgetFor(ExtraControlId(0, ExtraField::kHost)),
                                 "10.0.0.9");
                QTest::keyClicks(password, "secret");
                // Pressing OK must store the ticked box and the typed host and password into dlg's
                // settings.
                QTest::mouseClick(extra->WidgetFor(IDOK), Qt::LeftButton);
                // Posted so that, after the options' modal loop ends, the main dialog's OK is
                // clicked. That ends DoModal and lets the checks below run.
                loop.Post([main] { QTest::mouseClick(main->WidgetFor(IDOK), Qt::LeftButton); });
            });
            QTest::mouseClick(main->WidgetFor(app::IDC_EXTRA_OUTPUTS), Qt::LeftButton);
        });
        dlg.DoModal();
        SetDialogViewFactory(previous);

        EXPECT_TRUE(modalOverMain);
        // gtest builds the message only when the expectation fails, so front() is reached only
        // when outside has an entry.
        EXPECT_TRUE(outside.empty()) << outside.front();
        EXPECT_TRUE(overlapping.empty()) << ::testing::PrintToString(overlapping);
        EXPECT_TRUE(tabsShowTheirOwn);
        EXPECT_TRUE(passwordMasked);
        ASSERT_EQ(dlg.m_extraSettings.outputs.size(), 1u);
        EXPECT_EQ(dlg.m_extraSettings.outputs[0].bEnabled, 1);
        EXPECT_EQ(dlg.m_extraSettings.outputs[0].strHost, "10.0.0.9");
        EXPECT_EQ(dlg.m_extraSettings.outputs[0].strPassword, "secret");
    }
}

}  // namespace
