// The window built from a dialog model: widgets show the models, user input reaches the
// models and the dialog's handlers, the dialog keys and the close box, the context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "controls/Button.h"
#include "controls/ComboBox.h"
#include "controls/Edit.h"
#include "controls/ProgressCtrl.h"
#include "controls/Static.h"
#include "gui/DialogWindow.h"
#include "gui/QtEventLoop.h"
#include "tests/gui/ProbeDialog.h"

namespace {

using namespace guitest;
using namespace platform;

// Each test gets a freshly created probe dialog and a shown, exposed window built from it, so
// widget geometry, focus and painting are real before the test acts.
class DialogWindowTest : public ::testing::Test {
  protected:
    // The dialog's models must exist before the window is built from the dialog. Waiting for
    // exposure makes sure synthesized mouse and key events reach mapped widgets.
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        window = std::make_unique<gui::DialogWindow>(dialog);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window, built over the dialog, is destroyed before the dialog's controls are.
    void TearDown() override {
        window.reset();
        dialog.DestroyWindow();
    }

    // The reference dynamic_cast throws std::bad_cast when the model is of another type, so a
    // wrong Model fails the test instead of returning a bad object.
    template <class Model>
    Model& ModelOf(int id) {
        return dynamic_cast<Model&>(*dialog.GetDlgItem(id));
    }
    // qobject_cast gives null when the window made a widget of another class, and the failure is
    // reported with the control id.
    template <class Widget>
    Widget& WidgetOf(int id) {
        auto* widget = qobject_cast<Widget*>(window->WidgetFor(id));
        EXPECT_NE(widget, nullptr) << "control " << id;
        return *widget;
    }

    // The loop is declared before the dialog so it exists when the dialog is constructed with its
    // address. The window is declared last, so it is destroyed first.
    gui::QtEventLoop loop;
    ProbeDialog dialog{&loop};
    std::unique_ptr<gui::DialogWindow> window;
};

// Checks that the template is turned into a window. The caption becomes the title, and the size is
// converted from dialog units. Equal minimum and maximum sizes make the window fixed. Edit styles
// set the echo modes, CBS_DROPDOWNLIST and CBS_DROPDOWN set whether a combo is editable, and
// SS_RIGHT sets the label's alignment.
TEST_F(DialogWindowTest, TemplateBecomesAFixedSizeWindowWithItsCaptionAndWidgets) {
    EXPECT_EQ(window->windowTitle(), QString("探针"));
    EXPECT_EQ(window->size(), window->Units().DialogSize(ProbeTemplate()));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(WidgetOf<QPushButton>(kButton).text(), QString("按钮"));
    EXPECT_EQ(WidgetOf<QCheckBox>(kCheck).text(), QString("勾选"));
    EXPECT_EQ(WidgetOf<QLineEdit>(kPassword).echoMode(), QLineEdit::Password);
    EXPECT_EQ(WidgetOf<QLineEdit>(kEdit).echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(WidgetOf<QComboBox>(kDropList).isEditable());
    EXPECT_TRUE(WidgetOf<QComboBox>(kDropCombo).isEditable());
    EXPECT_EQ(WidgetOf<QComboBox>(kDropList).count(), 3);
    EXPECT_TRUE(WidgetOf<QLabel>(kRightLabel).alignment() & Qt::AlignRight);
    // The group box has the IDC_STATIC id, so it is found by position instead. It is the
    // template's last entry, at index size() - 1.
    auto* group = qobject_cast<QGroupBox*>(window->WidgetAt(ProbeTemplate().controls.size() - 1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QString("组"));
}

// One table row: change alters the dialog's model, and shown checks the window's widget right
// away, with no event loop turn in between.
struct ModelChange {
    const char* name;
    std::function<void(CDialog&)> change;
    std::function<bool(gui::DialogWindow&)> shown;
};

TEST_F(DialogWindowTest, AModelChangeShowsInItsWidgetAtOnce) {
    const auto widget = [](gui::DialogWindow& w, int id) { return w.WidgetFor(id); };
    // The cases run in turn on the same dialog, so later cases see earlier state. For example, the
    // markup case overwrites the label text set just before it.
    const ModelChange cases[] = {
        {"edit text", [](CDialog& d) { d.GetDlgItem(kEdit)->SetWindowText("abc"); },
         [&](gui::DialogWindow& w) {
             return qobject_cast<QLineEdit*>(widget(w, kEdit))->text() == "abc";
         }},
        {"label text", [](CDialog& d) { d.GetDlgItem(kLabel)->SetWindowText("接收: 42"); },
         [&](gui::DialogWindow& w) {
             return qobject_cast<QLabel*>(widget(w, kLabel))->text() == "接收: 42";
         }},
        {"label text with markup characters shown as typed",
         [](CDialog& d) { d.GetDlgItem(kLabel)->SetWindowText("<b>1</b>"); },
         [&](gui::DialogWindow& w) {
             auto* label = qobject_cast<QLabel*>(widget(w, kLabel));
             // Qt::PlainText means the tags are shown as characters rather than rendered as bold.
             return label->text() == "<b>1</b>" && label->textFormat() == Qt::PlainText;
         }},
        {"check box ticked",
         [](CDialog& d) { dynamic_cast<CButton*>(d.GetDlgItem(kCheck))->SetCheck(1); },
         [&](gui::DialogWindow& w) {
             return qobject_cast<QCheckBox*>(widget(w, kCheck))->isChecked();
         }},
        {"button disabled", [](CDialog& d) { d.GetDlgItem(kButton)->EnableWindow(FALSE); },
         [&](gui::DialogWindow& w) { return !widget(w, kButton)->isEnabled(); }},
        {"list selection",
         [](CDialog& d) { dynamic_cast<CComboBox*>(d.GetDlgItem(kDropList))->SetCurSel(2); },
         [&](gui::DialogWindow& w) {
             return qobject_cast<QComboBox*>(widget(w, kDropList))->currentIndex() == 2;
         }},
        {"combo text not in its list",
         [](CDialog& d) { d.GetDlgItem(kDropCombo)->SetWindowText("z9"); },
         [&](gui::DialogWindow& w) {
             auto* combo = qobject_cast<QComboBox*>(widget(w, kDropCombo));
             // An index of -1 follows because "z9" matches neither template item, x1 nor y2.
             return combo->currentText() == "z9" && combo->currentIndex() == -1;
         }},
        {"combo item added",
         [](CDialog& d) { dynamic_cast<CComboBox*>(d.GetDlgItem(kDropCombo))->AddString("RTCM3"); },
         [&](gui::DialogWindow& w) {
             auto* combo = qobject_cast<QComboBox*>(widget(w, kDropCombo));
             // A count of 3 is the two template items plus the new one, appended at index 2.
             return combo->count() == 3 && combo->itemText(2) == "RTCM3";
         }},
        {"progress position",
         [](CDialog& d) { dynamic_cast<CProgressCtrl*>(d.GetDlgItem(kProgress))->SetPos(37); },
         [&](gui::DialogWindow& w) {
             return qobject_cast<QProgressBar*>(widget(w, kProgress))->value() == 37;
         }},
    };
    // No event processing runs between change and check, so each widget must follow its model
    // synchronously.
    for (const ModelChange& c : cases) {
        c.change(dialog);
        EXPECT_TRUE(c.shown(*window)) << c.name;
    }
}

TEST_F(DialogWindowTest, AClickOnAButtonReachesItsHandler) {
    // A real click through Qt must turn into exactly one BN_CLICKED, recorded by the probe's
    // handler.
    QTest::mouseClick(&WidgetOf<QPushButton>(kButton), Qt::LeftButton);
    EXPECT_EQ(dialog.notifications, (std::vector<std::pair<int, int>>{{kButton, BN_CLICKED}}));
}

// The auto check box model flips on each click. After two clicks both the model and the widget are
// unticked, and each click sent one notification.
TEST_F(DialogWindowTest, AClickOnACheckBoxTogglesTheModelThenNotifies) {
    QTest::mouseClick(&WidgetOf<QCheckBox>(kCheck), Qt::LeftButton);
    EXPECT_EQ(ModelOf<CButton>(kCheck).GetCheck(), BST_CHECKED);
    QTest::mouseClick(&WidgetOf<QCheckBox>(kCheck), Qt::LeftButton);
    EXPECT_EQ(ModelOf<CButton>(kCheck).GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(WidgetOf<QCheckBox>(kCheck).isChecked());
    EXPECT_EQ(dialog.notifications.size(), 2u);
}

// Each typed character raises its own EN_CHANGE, so "ab" gives two. Typing into the editable combo
// gives CBN_EDITCHANGE and no selection change.
TEST_F(DialogWindowTest, TypingReachesTheModelAndNotifies) {
    auto& edit = WidgetOf<QLineEdit>(kEdit);
    edit.setFocus();
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(ModelOf<CEdit>(kEdit).GetWindowText(), "ab");

    auto& combo = WidgetOf<QComboBox>(kDropCombo);
    combo.setFocus();
    QTest::keyClicks(&combo, "q");
    EXPECT_EQ(ModelOf<CComboBox>(kDropCombo).GetWindowText(), "q");
    EXPECT_EQ(dialog.notifications,
              (std::vector<std::pair<int, int>>{
                  {kEdit, EN_CHANGE}, {kEdit, EN_CHANGE}, {kDropCombo, CBN_EDITCHANGE}}));
}

TEST_F(DialogWindowTest, ChoosingAnItemSelectsItInTheModelAndNotifies) {
    // Emitting activated(1) acts as a user's pick. Index 1 of 甲, 乙, 丙 is 乙, so both the model's
    // selection and its text follow, and one CBN_SELCHANGE is sent.
    emit WidgetOf<QComboBox>(kDropList).activated(1);
    EXPECT_EQ(ModelOf<CComboBox>(kDropList).GetCurSel(), 1);
    EXPECT_EQ(ModelOf<CComboBox>(kDropList).GetWindowText(), "乙");
    EXPECT_EQ(dialog.notifications, (std::vector<std::pair<int, int>>{{kDropList, CBN_SELCHANGE}}));
}

// Holds one key, the passDialogKeys setting for it, and how many OnOK and OnCancel calls that key
// must cause.
struct KeyCase {
    const char* name;
    bool passDialogKeys;
    Qt::Key key;
    int oks;
    int cancels;
};

TEST_F(DialogWindowTest, EnterAndEscapeGoWhereTheDialogSays) {
    // With passDialogKeys true, the probe's PreTranslateMessage returns FALSE for Enter and
    // Escape, and neither handler may run. With false, CDialog's handling maps Enter to OnOK and
    // Escape to OnCancel.
    const KeyCase cases[] = {
        {"Enter left to the control", true, Qt::Key_Return, 0, 0},
        {"keypad Enter left to the control", true, Qt::Key_Enter, 0, 0},
        {"Escape left to the control", true, Qt::Key_Escape, 0, 0},
        {"Enter taken by a plain dialog", false, Qt::Key_Return, 1, 0},
        {"Escape taken by a plain dialog", false, Qt::Key_Escape, 0, 1},
    };
    // Each case is tried on an edit, a push button and an editable combo, since any focused widget
    // could otherwise act on the key itself.
    QWidget* focusable[] = {&WidgetOf<QLineEdit>(kEdit), &WidgetOf<QPushButton>(kButton),
                            &WidgetOf<QComboBox>(kDropCombo)};
    for (const KeyCase& c : cases) {
        for (QWidget* target : focusable) {
            // The settings and counters are reset for each target, so each expectation measures a
            // single key press.
            dialog.passDialogKeys = c.passDialogKeys;
            dialog.oks = dialog.cancels = 0;
            dialog.notifications.clear();
            target->setFocus();
            QTest::keyClick(target, c.key);
            EXPECT_EQ(dialog.oks, c.oks) << c.name << " on " << target->metaObject()->className();
            EXPECT_EQ(dialog.cancels, c.cancels) << c.name;
            // An empty record shows that Enter on the focused push button did not click it.
            EXPECT_TRUE(dialog.notifications.empty()) << c.name << ": a button was pressed";
            EXPECT_TRUE(window->isVisible()) << c.name << ": the window closed by itself";
        }
    }
}

// Acts like the title-bar close box. It must reach the dialog's OnClose exactly once.
TEST_F(DialogWindowTest, TheCloseBoxSendsTheDialogItsCloseAndLeavesTheRestToIt) {
    window->close();
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_EQ(dialog.cancels, 1);      // the base OnClose ends the dialog ...
    EXPECT_TRUE(window->isVisible());  // ... and its view hides the window, not Qt
}

// Items appended to the dialog's system menu model must appear as actions in the window's context
// menu. The item is found by its text rather than its position.
TEST_F(DialogWindowTest, TheContextMenuOffersTheSystemMenuAndSendsItsCommand) {
    dialog.GetSystemMenu()->AppendMenu(MF_SEPARATOR);
    dialog.GetSystemMenu()->AppendMenu(MF_STRING, 0x10, "关于 Stelvane(&A)...");
    const auto menu = window->CreateContextMenu();
    QAction* about = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QString("关于 Stelvane(&A)...")) about = action;
    }
    ASSERT_NE(about, nullptr);
    // Triggering the action must hand its id to OnSysCommand exactly once.
    about->trigger();
    EXPECT_EQ(dialog.sysCommands, std::vector<UINT>{0x10});
}

}  // namespace
