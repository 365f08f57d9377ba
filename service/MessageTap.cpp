#include "service/MessageTap.h"

namespace service {

MessageTap::MessageTap(platform::MessageTarget& target, UINT msg, std::function<void()> after)
    : m_target(target),
      m_msg(msg),
      m_handler(target.GetMessageHandler(msg)),
      m_after(std::move(after)) {
    // Only 'this' is captured: the table copies its handler at every message, and a small
    // capture keeps that copy free of allocations on the data path.
    m_target.OnMessage(m_msg, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        const LRESULT result = m_handler ? m_handler(wParam, lParam) : 0;
        m_after();
        return result;
    });
}

MessageTap::~MessageTap() {
    m_target.OnMessage(m_msg, m_handler);
}

}  // namespace service
