// The receive list on screen: a list view over the list model whose rows are painted by
// the coloured list box's own DrawItem through the QPainter drawing interface.
#include <gtest/gtest.h>

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "app/ColorListBox.h"
#include "controls/SystemMetrics.h"
#include "gui/ListBoxBinding.h"

namespace {

using namespace platform;

// Builds the colour list model from an owner-draw variable ListBox entry with id 1019, records its
// notifications, and binds a QListView to it. The view is shown and exposed before each test.
class OwnerDrawListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ControlTemplate entry{
            1019, ControlKind::ListBox, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY, {},
            {},   {0, 0, 100, 50}};
        list.Create(entry, [this](int id, int code) { notified.emplace_back(id, code); });
        binding = std::make_unique<gui::ListBoxBinding>(list, view);
        // The binding is attached before any rows are added, so the view follows the model from
        // the first change.
        binding->Attach();
        view.resize(320, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The colour in the middle of a row, right of any text.
    QColor RowColour(int row) {
        // Grabbing the viewport renders it, so the pixels come from the row painting itself.
        const QImage image = view.viewport()->grab().toImage();
        const QRect r = view.visualRect(view.model()->index(row, 0));
        // The pixel is read five pixels in from the row's right edge, on its middle line. Short
        // texts end well before that, so only the fill colour is read.
        return image.pixelColor(r.right() - 5, r.center().y());
    }

    app::CColorListBox list;
    QListView view;
    std::unique_ptr<gui::ListBoxBinding> binding;
    std::vector<std::pair<int, int>> notified;
};

struct RowCase {
    const char* name;
    COLORREF colour;
    bool selected;
    QColor expected;  // invalid: the view's own background
};

TEST_F(OwnerDrawListTest, RowsArePaintedByTheListBoxOwnDrawItem) {
    // A selected row is filled with its line colour. An unselected row gets no fill, so the view's
    // Base palette colour shows through.
    const RowCase cases[] = {
        {"event line, selected: filled with its colour", app::kEventLineColour, true, Qt::red},
        {"data line, selected: filled with colour 0, black", app::kDataLineColour, true, Qt::black},
        {"event line, not selected: left to the background", app::kEventLineColour, false, {}},
        {"data line, not selected: left to the background", app::kDataLineColour, false, {}},
    };
    const QColor background = view.palette().color(QPalette::Base);
    for (const RowCase& c : cases) {
        list.ResetContent();
        list.AddColoredLine("0000000H: D3 00 13", c.colour);  // selects it
        list.AddString("next");
        // "next" is added after the coloured line, and SetCurSel picks which row is current. Row 0
        // is therefore selected only when c.selected is true.
        list.SetCurSel(c.selected ? 0 : 1);
        const QColor want = c.expected.isValid() ? c.expected : background;
        EXPECT_EQ(RowColour(0), want) << c.name;
    }
}

// The event line is filled red, whose complement is cyan: (255,0,0) becomes (0,255,255). The W's
// are wide enough to put text pixels inside the first 80 columns. Any pixel there with red below
// 60 and green and blue above 200 counts.
TEST_F(OwnerDrawListTest, ASelectedEventLineShowsItsTextInTheComplementColour) {
    list.AddColoredLine("WWWWWWWWWW", app::kEventLineColour);
    const QImage image = view.viewport()->grab().toImage();
    const QRect r = view.visualRect(view.model()->index(0, 0));
    bool cyan = false;
    for (int x = r.left(); x < r.left() + 80 && !cyan; ++x) {
        for (int y = r.top(); y <= r.bottom() && !cyan; ++y) {
            const QColor c = image.pixelColor(x, y);
            cyan = c.red() < 60 && c.green() > 200 && c.blue() > 200;
        }
    }
    EXPECT_TRUE(cyan) << "red line selected: its text is drawn in cyan";
}

TEST_F(OwnerDrawListTest, TheViewFollowsTheModelRowsAndSelection) {
    // With 500 rows and the last one selected, the row count and current index must follow the
    // model, and the view must scroll so that the current row meets the viewport.
    for (int i = 0; i < 500; ++i) list.AddString("line " + std::to_string(i));
    list.SetCurSel(499);
    EXPECT_EQ(view.model()->rowCount(), 500);
    EXPECT_EQ(view.currentIndex().row(), 499);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(view.currentIndex())))
        << "the selected last row is scrolled into view";
    list.DeleteString(0);
    EXPECT_EQ(view.model()->rowCount(), 499);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), QString("line 1"));
    list.ResetContent();
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_FALSE(view.currentIndex().isValid());
}

TEST_F(OwnerDrawListTest, AClickOnARowSelectsItInTheModelAndNotifies) {
    list.AddString("a");
    list.AddString("b");
    // Adding rows may already notify, so the record is cleared before the click. The click must
    // then cause exactly one LBN_SELCHANGE.
    notified.clear();
    const QRect second = view.visualRect(view.model()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(notified, (std::vector<std::pair<int, int>>{{1019, LBN_SELCHANGE}}));
}

// Row height must be the list's own measurement, expected to equal SM_CYMENUCHECK. Row width
// follows the 3000-pixel extent, which is wider than the 320-pixel view, so the horizontal scroll
// bar gets a positive maximum.
TEST_F(OwnerDrawListTest, RowsAreAsHighAsTheListMeasuresAndAsWideAsItsExtent) {
    list.AddString("x");
    list.SetHorizontalExtent(3000);
    const QRect row = view.visualRect(view.model()->index(0, 0));
    EXPECT_EQ(row.height(), GetSystemMetrics(SM_CYMENUCHECK));
    EXPECT_EQ(row.width(), 3000);
    EXPECT_TRUE(view.horizontalScrollBar()->maximum() > 0);
}

}  // namespace
