#pragma once
// Records every message box text and returns at once, so no test ever blocks on a box.
// Installed for the recorder's lifetime; the previous handler comes back afterwards.
#include <mutex>
#include <string>
#include <vector>

#include "controls/MessageBox.h"

namespace testsupport {

class MessageBoxRecorder {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<std::string> Texts() const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    platform::MessageBoxHandler m_previous;
};

}  // namespace testsupport
