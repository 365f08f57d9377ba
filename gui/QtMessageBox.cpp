#include "gui/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

#include "controls/MessageBox.h"

namespace gui {

namespace {

constexpr unsigned kIconMask = 0xF0;

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & kIconMask) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::Warning;  // the program's boxes are warnings
    }
}

}  // namespace

struct QtMessageBox::Installation::Previous {
    platform::MessageBoxHandler handler;
};

QtMessageBox::Installation::Installation()
    : m_previous(std::make_unique<Previous>(
          Previous{platform::SetMessageBoxHandler(&QtMessageBox::Handle)})) {}

QtMessageBox::Installation::~Installation() {
    platform::SetMessageBoxHandler(std::move(m_previous->handler));
}

int QtMessageBox::ShowModal(const std::string& text, unsigned type) {
    QMessageBox box(IconOf(type), QStringLiteral("Warning"), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
    return platform::IDOK;
}

int QtMessageBox::Handle(const std::string& text, unsigned type) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {  // no window yet (or any more): the text must still reach someone
        std::fprintf(stderr, "Warning: %s\n", text.c_str());
        return platform::IDOK;
    }
    if (QThread::currentThread() == app->thread()) return ShowModal(text, type);
    QMetaObject::invokeMethod(
        app, [text, type] { ShowModal(text, type); }, Qt::QueuedConnection);
    return platform::IDOK;
}

}  // namespace gui
