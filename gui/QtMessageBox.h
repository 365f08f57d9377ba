#pragma once
// The window's message box: a modal box with the caption "Warning", the warning icon and OK.
// Install() makes it the handler of platform::AfxMessageBox for the life of the returned
// guard; call it on the GUI thread after the QApplication exists.
// A box asked for from another thread is shown on the GUI thread without waiting for it,
// so a worker the GUI thread is joining can never deadlock on a box.
#include <memory>
#include <string>

namespace gui {

class QtMessageBox {
  public:
    // Restores the previous handler when destroyed.
    class Installation {
      public:
        Installation();
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

      private:
        struct Previous;
        std::unique_ptr<Previous> m_previous;
    };

    // Shows the box and returns IDOK once the user has closed it (GUI thread only).
    static int ShowModal(const std::string& text, unsigned type);

    // The handler: modal on the GUI thread, queued from any other thread.
    static int Handle(const std::string& text, unsigned type);
};

}  // namespace gui
