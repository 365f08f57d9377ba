#pragma once
// CStelvaneApp: starts the program: prepares the process for sockets, then shows the main
// dialog modally and ends with it. Both the window executable and the service create one
// and call InitInstance on their window thread; what shows the dialog is the installed
// DialogView factory (the window's widgets, or the service's console view).
#include "common/WindowMessages.h"
#include "platform/EventLoop.h"

namespace app {

class CStelvaneApp {
  public:
    // The loop the dialog runs on; null: the calling thread's loop.
    explicit CStelvaneApp(platform::EventLoop* loop = nullptr) : m_loop(loop) {}

    // Runs the main dialog to its end. Returns FALSE, as the program has no message loop of
    // its own afterwards; a failed start shows a message box and returns FALSE too.
    BOOL InitInstance();

    // The main dialog's result (IDOK, IDCANCEL), or -1 when it never ran.
    int DialogResult() const { return m_dialogResult; }

  private:
    platform::EventLoop* m_loop;
    int m_dialogResult = -1;
};

}  // namespace app
