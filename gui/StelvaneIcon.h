#pragma once
// The program's icon, drawn at start-up (the same picture as res/stelvane.svg), so the window
// needs no image plug-in. GUI thread only.
#include <QIcon>
#include <QPixmap>

namespace gui {

// The icon at one size in pixels.
QPixmap StelvaneIconPixmap(int size);

// The icon with the sizes a window and a task bar ask for.
QIcon StelvaneIcon();

}  // namespace gui
