#pragma once
// A list view bound to a CListBox: rows are read from the model through ListBoxModel, and
// an owner-drawn list paints each row with its own DrawItem. The user's selection reaches
// the model (LBN_SELCHANGE); the model's selection moves the view and scrolls it into view.
// GUI thread only.
#include <QListView>
#include <memory>

#include "controls/ListBox.h"
#include "gui/ControlBinding.h"

namespace gui {

class ListBoxModel;
class OwnerDrawDelegate;

class ListBoxBinding final : public ControlBinding {
  public:
    ListBoxBinding(platform::CListBox& list, QListView& view);
    ~ListBoxBinding() override;

  protected:
    void ShowState() override;

  private:
    void ShowSelection(int row);

    platform::CListBox& m_list;
    QListView& m_view;
    std::unique_ptr<ListBoxModel> m_model;
    std::unique_ptr<OwnerDrawDelegate> m_delegate;
    bool m_selecting = false;  // the view is following the model's selection
};

}  // namespace gui
