// The control models where they carry logic of their own: sorted insertion, the prefix
// search, data exchange in both directions, list rows, the modal run and the pages of tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/Button.h"
#include "controls/ComboBox.h"
#include "controls/Dialog.h"
#include "controls/DialogView.h"
#include "controls/ListBox.h"
#include "controls/ListBoxObserver.h"
#include "controls/TabCtrl.h"
#include "platform/EpollLoop.h"
#include "tests/support/ViewFactoryScope.h"

namespace {

using namespace platform;

ControlTemplate ComboEntry(unsigned style, std::vector<std::string> items) {
    return {100, ControlKind::ComboBox, style, {}, std::move(items), {}};
}

TEST(ComboBoxTest, SortedComboInsertsInOrderIgnoringCaseAndPlainComboAppends) {
    struct Case {
        const char* name;
        unsigned style;
        std::vector<std::string> added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"sorted ports",
         CBS_DROPDOWN | CBS_SORT,
         {"6060", "2012", "2101", "9000", "9001", "8000", "8001", "7777"},
         {"2012", "2101", "6060", "7777", "8000", "8001", "9000", "9001"}},
        {"sorted, case ignored, equal ones in arrival order",
         CBS_DROPDOWN | CBS_SORT,
         {"beta", "Alpha", "ALPHA", "alpha2"},
         {"Alpha", "ALPHA", "alpha2", "beta"}},
        {"unsorted keeps arrival order", CBS_DROPDOWN, {"b", "a", "c"}, {"b", "a", "c"}},
    };
    for (const Case& c : cases) {
        CComboBox combo;
        combo.Create(ComboEntry(c.style, c.added), {});
        EXPECT_EQ(combo.Items(), c.expected) << c.name;
    }
}

TEST(ComboBoxTest, SelectionFollowsItsItemWhenItemsComeAndGo) {
    CComboBox combo;
    combo.Create(ComboEntry(CBS_DROPDOWN | CBS_SORT, {"b", "d"}), {});
    combo.SetCurSel(1);  // "d"
    combo.AddString("a");
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "d");
    combo.DeleteString(0);
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "d");
    combo.DeleteString(combo.GetCurSel());
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.InsertString(5, "x"), CB_ERR);
    EXPECT_EQ(combo.DeleteString(-1), CB_ERR);
}

TEST(ComboBoxTest, FindStringMatchesPrefixIgnoringCaseAndWrapsAfterStart) {
    CComboBox combo;
    combo.Create(ComboEntry(CBS_DROPDOWN, {"COM1 (/dev/ttyS0)", "com10", "NTRIP客户端", "abc"}),
                 {});
    struct Case {
        int startAfter;
        std::string prefix;
        int expected;
    };
    const Case cases[] = {
        {-1, "COM1", 0},   {-1, "com1 (", 0},  {0, "com1", 1},       {1, "COM1", 0},
        {-1, "NTRIP", 2},  {-1, "ntrip客", 2}, {-1, "abcd", CB_ERR}, {-1, "", CB_ERR},
        {-1, "x", CB_ERR}, {99, "abc", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combo.FindString(c.startAfter, c.prefix), c.expected)
            << "after " << c.startAfter << " prefix '" << c.prefix << "'";
    }
}

// A dialog with one control of each exchanged kind and members bound to them.
class ExchangeDialog : public CDialog {
  public:
    static DialogTemplate Layout() {
        DialogTemplate t;
        t.controls = {
            {1, ControlKind::ComboBox, CBS_DROPDOWN, {}, {"2101", "8000", "Alpha"}, {}},
            {2, ControlKind::ComboBox, CBS_DROPDOWNLIST, {}, {"zero", "one"}, {}},
            {3, ControlKind::Edit, ES_PASSWORD, {}, {}, {}},
            {4, ControlKind::AutoCheckBox, 0, "tick", {}, {}},
            {5, ControlKind::Label, 0, "label", {}, {}},
        };
        return t;
    }
    explicit ExchangeDialog(EventLoop* loop) : CDialog(Layout(), loop) {}

    CComboBox m_combo;
    std::string m_strCombo;
    int m_nIndex = 1;
    std::string m_strEdit = "secret";
    int m_bCheck = 1;
    std::string m_strLabel = "接收:";

  protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1, m_strCombo);  // before the control binding, as members may be
        DDX_Control(pDX, 1, m_combo);
        DDX_CBIndex(pDX, 2, m_nIndex);
        DDX_Text(pDX, 3, m_strEdit);
        DDX_Check(pDX, 4, m_bCheck);
        DDX_Text(pDX, 5, m_strLabel);
    }
};

TEST(DataExchangeTest, ComboTextSelectsFirstPrefixMatchElseFillsEditPart) {
    struct Case {
        std::string member;
        int selected;
        std::string shown;
    };
    const Case cases[] = {
        {"8000", 1, "8000"},      {"21", 0, "2101"}, {"alp", 2, "Alpha"},
        {"9999", CB_ERR, "9999"}, {"", CB_ERR, ""},
    };
    EpollLoop loop;
    for (const Case& c : cases) {
        ExchangeDialog dlg(&loop);
        dlg.m_strCombo = c.member;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.m_combo.GetCurSel(), c.selected) << c.member;
        EXPECT_EQ(dlg.m_combo.GetWindowText(), c.shown) << c.member;
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.m_strCombo, c.shown) << "reading back takes the edit text";
    }
}

TEST(DataExchangeTest, MembersReachControlsAndUserChangesComeBack) {
    EpollLoop loop;
    ExchangeDialog dlg(&loop);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetDlgItem(2)->GetWindowText(), "one");
    EXPECT_EQ(dlg.GetDlgItem(3)->GetWindowText(), "secret");
    EXPECT_EQ(static_cast<CButton*>(dlg.GetDlgItem(4))->GetCheck(), 1);
    EXPECT_EQ(dlg.GetDlgItem(5)->GetWindowText(), "接收:");

    dlg.m_combo.UserSetText("typed");
    static_cast<CComboBox*>(dlg.GetDlgItem(2))->UserSelect(0);
    static_cast<CButton*>(dlg.GetDlgItem(4))->UserClick();
    dlg.GetDlgItem(3)->SetWindowText("other");
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strCombo, "typed");
    EXPECT_EQ(dlg.m_nIndex, 0);
    EXPECT_EQ(dlg.m_bCheck, 0);
    EXPECT_EQ(dlg.m_strEdit, "other");
}

TEST(DataExchangeTest, ExchangeWithAMissingControlIsAProgrammingError) {
    class Broken : public ExchangeDialog {
      public:
        using ExchangeDialog::ExchangeDialog;
        int m_value = 0;

      protected:
        void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 99, m_value); }
    };
    EpollLoop loop;
    Broken dlg(&loop);
    EXPECT_THROW(dlg.Create(), std::logic_error);
}

// Records row notifications as short words.
class RowRecorder : public ListBoxObserver {
  public:
    std::vector<std::string> events;
    void BeginInsertRows(int first, int last) override { Add("+", first, last); }
    void EndInsertRows() override {}
    void BeginRemoveRows(int first, int last) override { Add("-", first, last); }
    void EndRemoveRows() override {}
    void BeginReset() override { events.push_back("reset"); }
    void EndReset() override {}
    void RowChanged(int row) override { events.push_back("data" + std::to_string(row)); }
    void SelectionChanged(int row) override { events.push_back("sel" + std::to_string(row)); }
    void TopIndexChanged(int) override {}
    void HorizontalExtentChanged(int) override {}

  private:
    void Add(const char* what, int first, int last) {
        events.push_back(what + std::to_string(first) + ".." + std::to_string(last));
    }
};

TEST(ListBoxTest, RowsKeepTheirDataAndTellTheViewRowByRow) {
    CListBox list;
    list.Create({7, ControlKind::ListBox, LBS_HASSTRINGS, {}, {}, {}}, {});
    RowRecorder recorder;
    list.SetRowObserver(&recorder);

    EXPECT_EQ(list.AddString("a"), 0);
    EXPECT_EQ(list.AddString("c"), 1);
    EXPECT_EQ(list.InsertString(1, "b"), 1);
    list.SetItemData(2, 255);
    list.SetCurSel(2);
    EXPECT_EQ(list.DeleteString(0), 2);
    EXPECT_EQ(list.GetCurSel(), 1) << "the selection stays on its row";
    EXPECT_EQ(list.GetText(1), "c");
    EXPECT_EQ(list.GetItemData(1), 255u);
    EXPECT_EQ(list.GetItemData(5), 0u);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);

    const std::vector<std::string> expected{"+0..0", "+1..1", "+1..1", "data2",
                                            "sel2",  "-0..0", "reset"};
    EXPECT_EQ(recorder.events, expected);
}

TEST(ListBoxTest, ListThatKeepsOnlyItsNewestRowsCountsAndPlacesEveryRow) {
    CListBox list;
    list.Create({7, ControlKind::ListBox, LBS_HASSTRINGS, {}, {}, {}}, {});
    list.SetRetainedRows(2);
    for (int i = 0; i < 10; ++i) list.SetItemData(list.AddString(std::to_string(i)), 100 + i);

    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(list.GetText(9), "9");
    EXPECT_EQ(list.GetItemData(8), 108u);
    EXPECT_EQ(list.GetText(0), "") << "an old row reads empty";
    EXPECT_EQ(list.GetItemData(0), 0u);
    list.SetItemData(0, 7);
    EXPECT_EQ(list.GetItemData(0), 0u) << "and cannot be changed";
    // Removing or adding an old row moves the newer ones by one place, as in a full list.
    EXPECT_EQ(list.DeleteString(0), 9);
    EXPECT_EQ(list.InsertString(1, "old"), 1);
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(list.GetText(9), "9");
    EXPECT_EQ(list.GetText(8), "8");
    list.ResetContent();
    EXPECT_EQ(list.AddString("new"), 0);
    EXPECT_EQ(list.GetText(0), "new");
}

TEST(ListBoxTest, RowsAddedTogetherAreOneInsertAndOnlyKeptRowsAreBuilt) {
    struct Case {
        const char* name;
        int retained;            // 0: every row
        int before;              // rows added one by one first
        int added;               // then together
        std::vector<int> built;  // rows whose text was asked for
    };
    const Case cases[] = {
        {"a full list builds every row", 0, 2, 3, {2, 3, 4}},
        {"a short list builds only what it keeps", 2, 3, 5, {6, 7}},
        {"what fits is built, the older rows stay", 4, 1, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CListBox list;
        list.Create({7, ControlKind::ListBox, LBS_HASSTRINGS, {}, {}, {}}, {});
        list.SetRetainedRows(c.retained);
        for (int i = 0; i < c.before; ++i) list.AddString("row" + std::to_string(i));
        RowRecorder recorder;
        list.SetRowObserver(&recorder);
        std::vector<int> built;
        list.AddRows(c.added, [&](int row, std::string& out) {
            built.push_back(row);
            EXPECT_EQ(out, "");
            out = "row" + std::to_string(row);
        });

        EXPECT_EQ(built, c.built);
        const int total = c.before + c.added;
        EXPECT_EQ(list.GetCount(), total);
        const std::vector<std::string> inserted{"+" + std::to_string(c.before) + ".." +
                                                std::to_string(total - 1)};
        EXPECT_EQ(recorder.events, inserted);
        const int firstKept = c.retained == 0 ? 0 : std::max(0, total - c.retained);
        for (int row = firstKept; row < total; ++row) {
            EXPECT_EQ(list.GetText(row), "row" + std::to_string(row));
        }
        EXPECT_EQ(list.GetText(0), c.retained && total > 2 * c.retained ? "" : "row0");
    }
}

using testsupport::ViewFactoryScope;

TEST(DialogTest, ModalRunEndsWithTheResultOfWhatEndedIt) {
    struct Case {
        const char* name;
        std::function<void(CDialog&)> act;
        int expected;
    };
    const Case cases[] = {
        {"close box", [](CDialog& d) { d.PostMessage(WM_CLOSE); }, IDCANCEL},
        {"Enter presses OK",
         [](CDialog& d) {
             MSG enter{WM_KEYDOWN, VK_RETURN, 0};
             d.PreTranslateMessage(&enter);
         },
         IDOK},
        {"Escape cancels",
         [](CDialog& d) {
             MSG escape{WM_KEYDOWN, VK_ESCAPE, 0};
             d.PreTranslateMessage(&escape);
         },
         IDCANCEL},
    };
    EpollLoop loop;
    for (const Case& c : cases) {
        ViewFactoryScope views(c.act);
        ExchangeDialog dlg(&loop);
        EXPECT_EQ(dlg.DoModal(), c.expected) << c.name;
        EXPECT_FALSE(dlg.IsCreated()) << c.name;
    }
}

TEST(DialogTest, OuterDialogEndedUnderAnInnerOneLeavesWhenTheInnerEnds) {
    EpollLoop loop;
    ExchangeDialog outer(&loop);
    ExchangeDialog inner(&loop);
    bool innerShown = false;
    ViewFactoryScope views([&](CDialog& shown) {
        if (&shown == &outer) {
            loop.Post([&] { inner.DoModal(); });
            return;
        }
        innerShown = true;
        outer.EndDialog(7);  // first the outer one, while the inner one runs
        loop.Post([&] { inner.EndDialog(8); });
    });
    EXPECT_EQ(outer.DoModal(), 7);
    EXPECT_TRUE(innerShown);
    EXPECT_FALSE(inner.IsCreated());
}

// Two pages and a button on none: the page shown is the selected tab's, from the start, and
// the dialog's handler of a tab change already sees the new page.
TEST(DialogTest, TabsShowTheControlsOfTheSelectedPageOnly) {
    DialogTemplate t;
    t.controls = {
        {9, ControlKind::Tab, 0, {}, {"one", "two"}, {}},
        {1, ControlKind::Edit, 0, {}, {}, {}, 0, 0},
        {IDC_STATIC, ControlKind::Label, 0, "on two", {}, {}, 0, 1},
        {2, ControlKind::Edit, 0, {}, {}, {}, 0, 1},
        {IDOK, ControlKind::PushButton, 0, "OK", {}, {}},
    };
    struct TabbedDialog : CDialog {
        explicit TabbedDialog(DialogTemplate t, EventLoop* loop) : CDialog(std::move(t), loop) {
            OnControlNotification(9, TCN_SELCHANGE, [this] {
                seenOnChange.push_back(GetDlgItem(2)->IsWindowVisible() ? "two" : "one");
            });
        }
        std::vector<std::string> seenOnChange;
    };
    EpollLoop loop;
    TabbedDialog dlg(t, &loop);
    ASSERT_TRUE(dlg.Create());
    auto& tabs = static_cast<CTabCtrl&>(*dlg.GetDlgItem(9));
    const auto shown = [&] {
        std::string s;
        for (std::size_t i = 1; i < t.controls.size(); ++i)
            s += dlg.ItemAt(i)->IsWindowVisible() ? "1" : "0";
        return s;
    };
    EXPECT_EQ(dlg.TabPage(), 0);
    EXPECT_EQ(shown(), "1001");

    tabs.UserSelect(1);
    EXPECT_EQ(dlg.TabPage(), 1);
    EXPECT_EQ(shown(), "0111");
    tabs.UserSelect(1);  // the tab already shown: no change
    tabs.UserSelect(5);  // no such tab
    EXPECT_EQ(dlg.seenOnChange, std::vector<std::string>{"two"});

    dlg.ShowTabPage(0);  // the program's choice: no notification
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(shown(), "1001");
    tabs.EnableWindow(FALSE);
    tabs.UserSelect(1);
    EXPECT_EQ(shown(), "1001");
    EXPECT_EQ(dlg.seenOnChange.size(), 1u);
}

}  // namespace
