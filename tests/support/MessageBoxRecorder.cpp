#include "tests/support/MessageBoxRecorder.h"

namespace testsupport {

MessageBoxRecorder::MessageBoxRecorder() {
    m_previous = platform::SetMessageBoxHandler([this](const std::string& text, unsigned) {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
        return platform::IDOK;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxHandler(m_previous); }

std::vector<std::string> MessageBoxRecorder::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

void MessageBoxRecorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
}

}  // namespace testsupport
