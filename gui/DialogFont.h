#pragma once
// The font of the dialogs: a sans serif that has the Chinese texts. GUI thread only, after
// the QApplication exists.
#include <QFont>

namespace gui {

// Noto Sans CJK SC or WenQuanYi, whichever is installed, at pointSize; otherwise the
// application's font at that size (the Chinese texts may then show as boxes: a warning says so).
QFont DialogFont(int pointSize);

}  // namespace gui
