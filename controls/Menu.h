#pragma once
// CMenu: the items of a menu as data. The dialog's system menu is offered by the skin as
// the dialog's context menu; choosing an item sends WM_SYSCOMMAND with its id to the
// dialog. Window thread only.
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

struct MenuItem {
    unsigned flags = MF_STRING;
    unsigned id = 0;
    std::string text;  // may hold an '&' before the mnemonic letter
    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
};

class CMenu {
  public:
    bool AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
    const std::vector<MenuItem>& Items() const { return m_items; }

  private:
    std::vector<MenuItem> m_items;
};

}  // namespace platform
