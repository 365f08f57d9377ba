#pragma once
// A small dialog for the window tests: one control of each kind, models of the dialog's own,
// and a record of every notification, close and system command it gets.
#include <string>
#include <utility>
#include <vector>

#include "controls/Dialog.h"

namespace guitest {

inline constexpr int kButton = 10;
inline constexpr int kCheck = 11;
inline constexpr int kEdit = 12;
inline constexpr int kPassword = 13;
inline constexpr int kDropList = 14;
inline constexpr int kDropCombo = 15;
inline constexpr int kLabel = 16;
inline constexpr int kProgress = 17;
inline constexpr int kRightLabel = 18;

class ProbeDialog : public platform::CDialog {
  public:
    explicit ProbeDialog(platform::EventLoop* loop);

    // FALSE for Enter and Escape (they go to the focused control), as the main dialog does;
    // otherwise the framework's dialog keys apply.
    bool passDialogKeys = true;

    std::vector<std::pair<int, int>> notifications;  // (id, code)
    std::vector<UINT> sysCommands;
    int closes = 0;
    int oks = 0;
    int cancels = 0;

    BOOL PreTranslateMessage(platform::MSG* msg) override;

  protected:
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnSysCommand(UINT id, LPARAM lParam) override;
};

platform::DialogTemplate ProbeTemplate();

}  // namespace guitest
