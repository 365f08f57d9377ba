// The window's message box: modal, caption "Warning", the warning icon, one OK button; and a
// box asked for by a worker thread never blocks that thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "controls/MessageBox.h"
#include "gui/QtEventLoop.h"
#include "gui/QtMessageBox.h"

namespace {

using namespace std::chrono_literals;

struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

// Waits (on the GUI thread's events) for a box to open, reads it and presses its OK button.
void AnswerNextBox(SeenBox& seen) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = {box->windowTitle(), box->text(), box->icon(),
                static_cast<int>(box->buttons().size()), box->isModal()};
        poll->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    poll->start();
}

TEST(QtMessageBox, ShowsAModalWarningWithOkAndReturnsWhenItIsClosed) {
    gui::QtMessageBox::Installation installed;
    SeenBox seen;
    AnswerNextBox(seen);
    EXPECT_EQ(platform::AfxMessageBox("打开串口失败，请检查！"), platform::IDOK);
    EXPECT_EQ(seen.caption, QString("Warning"));
    EXPECT_EQ(seen.text, QString("打开串口失败，请检查！"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.modal);
}

TEST(QtMessageBox, AWorkerThreadIsNotBlockedAndTheBoxStillShows) {
    gui::QtEventLoop loop;
    gui::QtMessageBox::Installation installed;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        platform::AfxMessageBox("串口监视线程异常！");
        returned = true;
    });
    worker.join();  // would never end if the worker waited for the box
    EXPECT_TRUE(returned);
    SeenBox seen;
    AnswerNextBox(seen);
    loop.RunUntil([&] { return !seen.caption.isEmpty(); }, 5s);
    EXPECT_EQ(seen.text, QString("串口监视线程异常！"));
    EXPECT_EQ(seen.caption, QString("Warning"));
}

}  // namespace
