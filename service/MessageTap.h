#pragma once
// Runs a function after the dialog has handled a message, for as long as the tap lives: an
// observer of the dialog's own reports that needs no timer of its own. The dialog's handler
// in place at construction is put back at destruction, so taps on one message must end in
// the reverse order of their start, and never while their message is being handled.
// Window thread only.
#include <functional>

#include "platform/MessageTarget.h"

namespace service {

class MessageTap {
  public:
    MessageTap(platform::MessageTarget& target, UINT msg, std::function<void()> after);
    ~MessageTap();
    MessageTap(const MessageTap&) = delete;
    MessageTap& operator=(const MessageTap&) = delete;

  private:
    platform::MessageTarget& m_target;
    UINT m_msg;
    platform::MessageTarget::Handler m_handler;  // the one in place before the tap
    std::function<void()> m_after;
};

}  // namespace service
