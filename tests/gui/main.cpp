// The window tests run on Qt's offscreen platform (no display needed), with the program's
// dialog font, so sizes and positions are those of the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "controls/SystemMetrics.h"
#include "gui/DialogFont.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QFont font = gui::DialogFont(9);
    QApplication::setFont(font);
    platform::SetSystemMetrics(platform::SM_CYMENUCHECK, QFontMetrics(font).height());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
