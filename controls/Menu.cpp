#include "controls/Menu.h"

namespace platform {

bool CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    m_items.push_back(MenuItem{flags, id, (flags & MF_SEPARATOR) ? std::string() : text});
    return true;
}

}  // namespace platform
