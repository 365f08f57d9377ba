// The receive list's painting rules, checked through a drawing context that records calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ColorListBox.h"
#include "controls/SystemMetrics.h"

namespace {

using namespace platform;
using app::CColorListBox;

// Each system colour gets a distinct value, so a recorded colour shows which system colour the
// list asked for.
constexpr COLORREF kWindow = RGB(250, 250, 250);
constexpr COLORREF kWindowText = RGB(1, 1, 1);
constexpr COLORREF kHighlightText = RGB(2, 2, 2);
constexpr COLORREF kGrayText = RGB(3, 3, 3);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Records fills, focus frames and every text drawn with the colour in force at that moment.
class RecordingDC : public CDC {
  public:
    struct Text {
        std::string text;
        COLORREF colour;
        int bkMode;
        unsigned format;
        CRect rect;
    };
    std::vector<COLORREF> fills;
    int focusFrames = 0;
    std::vector<Text> texts;
    // Starts at a value no case expects, so the check after drawing shows that the list restored
    // the text colour it replaced.
    COLORREF textColour = RGB(9, 9, 9);
    int bkMode = OPAQUE;

    void FillSolidRect(const CRect&, COLORREF colour) override { fills.push_back(colour); }
    COLORREF SetTextColor(COLORREF colour) override { return std::exchange(textColour, colour); }
    int SetBkMode(int mode) override { return std::exchange(bkMode, mode); }
    int DrawText(const std::string& text, CRect& rect, unsigned format) override {
        // Measuring gives 7 pixels per character and 12 pixels of height, so the drawn rectangle
        // shows whether the list drew text in its measured box.
        if (format & DT_CALCRECT) {
            rect.right = rect.left + 7 * static_cast<int>(text.size());
            rect.bottom = rect.top + 12;
            return 12;
        }
        texts.push_back({text, textColour, bkMode, format, rect});
        return 12;
    }
    void DrawFocusRect(const CRect&) override { ++focusFrames; }
    COLORREF GetSysColor(int index) const override {
        switch (index) {
            case COLOR_WINDOW:
                return kWindow;
            case COLOR_WINDOWTEXT:
                return kWindowText;
            case COLOR_HIGHLIGHTTEXT:
                return kHighlightText;
            case COLOR_GRAYTEXT:
                return kGrayText;
        }
        return RGB(77, 77, 77);
    }
};

class ColorListBoxTest : public ::testing::Test {
  protected:
    // The three lines cover the data colour, the event colour and an arbitrary colour, in rows 0,
    // 1 and 2.
    void SetUp() override {
        m_list.Create(
            {1019, ControlKind::ListBox, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, {}, {}, {}}, {});
        m_list.AddColoredLine("data", app::kDataLineColour);
        m_list.AddColoredLine("event", app::kEventLineColour);
        m_list.AddColoredLine("blue", kBlue);
    }
    CColorListBox m_list;
};

TEST_F(ColorListBoxTest, AddingALineKeepsItsColourAndSelectsTheLastLine) {
    EXPECT_EQ(m_list.GetCount(), 3);
    EXPECT_EQ(m_list.GetItemData(0), app::kDataLineColour);
    // The event-line colour is red.
    EXPECT_EQ(m_list.GetItemData(1), RGB(255, 0, 0));
    EXPECT_EQ(m_list.GetCurSel(), 2);
}

TEST_F(ColorListBoxTest, DrawItemFillsAndColoursByLineStateAndAction) {
    struct Case {
        const char* name;
        int row;
        unsigned action;
        unsigned state;
        std::vector<COLORREF> fills;
        int focusFrames;
        COLORREF textColour;
    };
    // A selected coloured line fills with its own colour and draws text in the complement: red
    // gets cyan and blue RGB(0,0,255) gets yellow RGB(255,255,0). Deselecting fills with the
    // window colour to erase the highlight, disabled text is gray unless selected, and a focus
    // change draws one frame.
    const Case cases[] = {
        {"data line, plain", 0, ODA_DRAWENTIRE, 0, {}, 0, kWindowText},
        {"data line, selected", 0, ODA_DRAWENTIRE, ODS_SELECTED, {0}, 0, kHighlightText},
        {"data line, deselected", 0, ODA_SELECT, 0, {kWindow}, 0, kWindowText},
        {"data line, disabled", 0, ODA_DRAWENTIRE, ODS_DISABLED, {}, 0, kGrayText},
        {"event line, plain", 1, ODA_DRAWENTIRE, 0, {}, 0, RGB(255, 0, 0)},
        {"event line, selected: red with cyan text",
         1,
         ODA_SELECT,
         ODS_SELECTED,
         {RGB(255, 0, 0)},
         0,
         RGB(0, 255, 255)},
        {"blue line, selected: complement",
         2,
         ODA_DRAWENTIRE,
         ODS_SELECTED,
         {kBlue},
         0,
         RGB(255, 255, 0)},
        {"blue line, disabled and selected: still the complement on its own colour",
         2,
         ODA_DRAWENTIRE,
         ODS_SELECTED | ODS_DISABLED,
         {kBlue},
         0,
         RGB(255, 255, 0)},
        {"blue line, disabled", 2, ODA_DRAWENTIRE, ODS_DISABLED, {}, 0, kGrayText},
        {"focus change", 1, ODA_FOCUS, ODS_FOCUS, {}, 1, RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        RecordingDC dc;
        DRAWITEMSTRUCT item;
        item.itemID = c.row;
        item.itemAction = c.action;
        item.itemState = c.state;
        item.pDC = &dc;
        // The item rectangle starts at top 30, so the measured text box is {0, 30, 7 * length,
        // 42}; for "data" its right edge is 28.
        item.rcItem = {0, 30, 500, 45};
        item.itemData = m_list.GetItemData(c.row);
        m_list.DrawItem(&item);

        EXPECT_EQ(dc.fills, c.fills) << c.name;
        EXPECT_EQ(dc.focusFrames, c.focusFrames) << c.name;
        ASSERT_EQ(dc.texts.size(), 1u) << c.name;
        EXPECT_EQ(dc.texts[0].text, m_list.GetText(c.row)) << c.name;
        EXPECT_EQ(dc.texts[0].colour, c.textColour) << c.name;
        EXPECT_EQ(dc.texts[0].bkMode, TRANSPARENT) << c.name;
        EXPECT_EQ(dc.texts[0].format, DT_SINGLELINE | DT_VCENTER) << c.name;
        // Expected rectangle: the item's top-left corner, extended by the recording DC's measured
        // size.
        EXPECT_EQ(dc.texts[0].rect,
                  (CRect{0, 30, 7 * static_cast<int>(dc.texts[0].text.size()), 42}))
            << c.name << ": drawn in the measured rectangle";
        // Both drawing states are checked after each item, so a missing restore would leak into
        // the next row's drawing.
        EXPECT_EQ(dc.textColour, RGB(9, 9, 9)) << c.name << ": text colour restored";
        EXPECT_EQ(dc.bkMode, OPAQUE) << c.name << ": background mode restored";
    }
}

// An itemID of -1 means the list is empty; nothing may be filled or written.
TEST_F(ColorListBoxTest, EmptyListDrawsNothingAndEveryRowIsAsHighAsACheckMark) {
    RecordingDC dc;
    DRAWITEMSTRUCT none;
    none.itemID = -1;
    none.pDC = &dc;
    m_list.DrawItem(&none);
    EXPECT_TRUE(dc.fills.empty());
    EXPECT_TRUE(dc.texts.empty());

    // The row height follows the menu check-mark metric, so setting it to 17 must give 17.
    SetSystemMetrics(SM_CYMENUCHECK, 17);
    MEASUREITEMSTRUCT measure;
    measure.itemID = 1;
    m_list.MeasureItem(&measure);
    EXPECT_EQ(measure.itemHeight, 17u);
}

}  // namespace
