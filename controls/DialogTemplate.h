#pragma once
// A dialog's layout as plain data: what the skin builds the window from and what CDialog
// creates its control models from. Positions are in dialog units; the skin converts them
// with the dialog font's metrics (x * average char width / 4, y * char height / 8).
#include <string>
#include <vector>

namespace platform {

enum class ControlKind {
    PushButton,
    DefPushButton,  // the button that Enter presses in a plain dialog
    AutoCheckBox,
    Edit,
    ComboBox,
    ListBox,
    Label,
    GroupBox,
    Icon,  // a label showing the icon of ControlTemplate::icon
    ProgressBar,
    Tab,  // the tabs of a dialog whose controls stand on pages (ControlTemplate::page)
};

// Style bits; their meaning depends on the kind.
inline constexpr unsigned CBS_DROPDOWN = 0x0002;      // edit part + list
inline constexpr unsigned CBS_DROPDOWNLIST = 0x0003;  // list only, not editable
inline constexpr unsigned CBS_SORT = 0x0100;
inline constexpr unsigned ES_PASSWORD = 0x0020;
inline constexpr unsigned ES_AUTOHSCROLL = 0x0080;
inline constexpr unsigned SS_CENTER = 0x0001;
inline constexpr unsigned SS_RIGHT = 0x0002;
inline constexpr unsigned SS_OWNERDRAW = 0x000D;  // a type, not a bit: see CStatic
inline constexpr unsigned SS_TYPEMASK = 0x001F;
inline constexpr unsigned LBS_NOTIFY = 0x0001;
inline constexpr unsigned LBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr unsigned LBS_HASSTRINGS = 0x0040;
inline constexpr unsigned LBS_USETABSTOPS = 0x0080;
inline constexpr unsigned LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr unsigned WS_BORDER = 0x00800000;
inline constexpr unsigned WS_VSCROLL = 0x00200000;
inline constexpr unsigned WS_HSCROLL = 0x00100000;

// Id of a control the code never addresses (labels, group boxes).
inline constexpr int IDC_STATIC = -1;

// Icon handles are resource numbers; the skin maps them to images.
using HICON = int;

struct DialogUnits {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Label;
    unsigned style = 0;
    std::string text;
    std::vector<std::string> items;  // combo boxes: added at creation, in this order
    DialogUnits pos;
    HICON icon = 0;  // ControlKind::Icon only
    // The page of the dialog's tab control this control stands on: shown only while that
    // tab is selected. -1: on no page, always shown (the tab control itself, OK, Cancel).
    int page = -1;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int cx = 0;  // size in dialog units
    int cy = 0;
    int fontPointSize = 9;
    std::vector<ControlTemplate> controls;  // template order = tab order
};

}  // namespace platform
