#pragma once
// CMessageTableList: the stream view's table of message numbers. Each row's text holds its
// columns separated by tabs; the list draws them at fixed fractions of its width, the
// first row (the heading) in grey, and a late message's row in red. Window thread only.
#include <string>
#include <vector>

#include "app/StreamTexts.h"
#include "controls/ListBox.h"

namespace app {

class CMessageTableList : public platform::CListBox {
  public:
    // Replaces the rows with the heading and these messages; the selection and the scroll
    // position stay where they are when the rows allow.
    void Show(const std::vector<MessageRow>& rows);

    void DrawItem(platform::DRAWITEMSTRUCT* item) override;
    void MeasureItem(platform::MEASUREITEMSTRUCT* item) override;

    // Left edge of each column, as a share of the row's width.
    static const std::vector<double>& ColumnStarts();
};

}  // namespace app
