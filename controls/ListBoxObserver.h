#pragma once
// Row-level change notifications of a CListBox, so a list view can read rows by index
// without copying them. Begin* comes before the change, End* after it (rows are numbered
// as before the change in Begin*, as after it in End*). Called on the window thread.
namespace platform {

class ListBoxObserver {
  public:
    virtual ~ListBoxObserver() = default;

    virtual void BeginInsertRows(int first, int last) = 0;
    virtual void EndInsertRows() = 0;
    virtual void BeginRemoveRows(int first, int last) = 0;
    virtual void EndRemoveRows() = 0;
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    // The text or the item data of a row changed.
    virtual void RowChanged(int row) = 0;
    // The selection moved to row (-1: none); the view scrolls it into view.
    virtual void SelectionChanged(int row) = 0;
    virtual void TopIndexChanged(int row) = 0;
    virtual void HorizontalExtentChanged(int pixels) = 0;
};

}  // namespace platform
