#include "controls/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/Text.h"

namespace platform {

namespace {

std::mutex g_mutex;

int PrintToStandardError(const std::string& text, unsigned /*type*/) {
    std::fprintf(stderr, "%s Warning: %s\n", LocalTimeStamp().c_str(), text.c_str());
    std::fflush(stderr);
    return IDOK;
}

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler = PrintToStandardError;
    return handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    MessageBoxHandler previous = std::move(Handler());
    Handler() = handler ? std::move(handler) : MessageBoxHandler(PrintToStandardError);
    return previous;
}

int AfxMessageBox(const std::string& text, unsigned type) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = Handler();
    }
    return handler(text, type);
}

}  // namespace platform
