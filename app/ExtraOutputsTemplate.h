#pragma once
// The layout and fixed texts of the connection options (the extra outputs and the TLS and
// protocol options of every link): the dialog's template and the main dialog's button that
// opens it.
#include "common/TextMark.h"
#include "controls/DialogTemplate.h"

namespace app {

inline constexpr const char* kExtraOutputsButtonText = TrNoop("连接选项…");
// The button's text while an extra output is refused or cannot reach its caster.
inline constexpr const char* kExtraOutputsTroubleText = TrNoop("连接选项(!)…");

// The protocol list of a row and of the input, in the order of its index.
inline constexpr const char* kProtocolNames[] = {"NTRIP 1.0", "NTRIP 2.0"};
// The main output's protocol list: today's login with its fallback first.
inline constexpr const char* kMainProtocolNames[] = {TrNoop("自动"), "NTRIP 1.0", "NTRIP 2.0"};

// The GGA list of the NTRIP client input, in the order of its index (stored as off, fixed,
// stream).
inline constexpr const char* kGgaModeNames[] = {TrNoop("不发送"), TrNoop("固定位置"),
                                                TrNoop("数据流中的基准站位置")};
// The kinds of a local output, in the order of its index (stored as ntrip, tcp, udp,
// serial).
inline constexpr const char* kLocalKindNames[] = {"NTRIP Caster", TrNoop("TCP服务器"), "UDP",
                                                  TrNoop("串口电台")};

// Both with their texts in the current language.
platform::ControlTemplate ExtraOutputsButton();
platform::DialogTemplate ExtraOutputsDialogTemplate();

}  // namespace app
