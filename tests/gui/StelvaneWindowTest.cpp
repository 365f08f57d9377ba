// The main dialog and the About box as the program shows them: controls at the template's
// positions, nothing cut off, Enter and Escape harmless, the close box and "退出" ending the
// dialog, the About box reached from the context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/AboutDlg.h"
#include "app/DialogTexts.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "app/StreamViewResource.h"
#include "gui/QtDialogView.h"
#include "gui/QtEventLoop.h"
#include "platform/AppDir.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform;

class StelvaneWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDirectory(dir.Str());
        previousFactory = gui::QtDialogView::Install();
        dlg.m_listSerialPorts = [] { return std::vector<std::string>{"COM1 (/dev/ttyS0)"}; };
    }
    void TearDown() override { SetDialogViewFactory(previousFactory); }

    // Runs the dialog modally; 'action' runs once its window is on screen.
    int RunModal(CDialog& dialog, std::function<void(gui::DialogWindow&)> action) {
        loop.Post([action] {
            gui::DialogWindow* window = gui::QtDialogView::TopWindow();
            ASSERT_NE(window, nullptr);
            action(*window);
        });
        return dialog.DoModal();
    }

    testsupport::TempDir dir;
    testsupport::MessageBoxRecorder boxes;
    gui::QtEventLoop loop;
    app::CStelvaneDlg dlg{&loop};
    DialogViewFactory previousFactory;
};

// Where each kind may differ from the plain conversion: a closed combo box is one edit
// high (its template height is the dropped list), and a left-aligned text may grow to the
// right so that the wider CJK font is not cut off.
void ExpectAtTemplatePositions(gui::DialogWindow& window) {
    const auto& entries = window.Dialog().Template().controls;
    const gui::DialogUnitConverter& units = window.Units();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ControlTemplate& e = entries[i];
        QWidget* widget = window.WidgetAt(i);
        ASSERT_NE(widget, nullptr) << "entry " << i;
        const QRect want = units.ToPixels(e.pos);
        const QRect got = widget->geometry();
        const std::string what =
            "entry " + std::to_string(i) + " id " + std::to_string(e.id) + " '" + e.text + "'";
        EXPECT_EQ(got.topLeft(), want.topLeft()) << what;
        const bool mayGrow = e.kind == ControlKind::AutoCheckBox ||
                             (e.kind == ControlKind::Label && !(e.style & (SS_RIGHT | SS_CENTER)));
        if (mayGrow) {
            EXPECT_GE(got.width(), want.width()) << what;
            EXPECT_GE(got.width(), widget->sizeHint().width()) << what << " is cut off";
        } else {
            EXPECT_EQ(got.width(), want.width()) << what;
        }
        EXPECT_EQ(got.height(), e.kind == ControlKind::ComboBox ? units.Y(13) : want.height())
            << what;
        EXPECT_TRUE(window.rect().contains(got)) << what << " lies outside the window";
    }
}

TEST_F(StelvaneWindowTest, MainDialogControlsStandAtTheirConvertedPositions) {
    ASSERT_TRUE(dlg.Create());
    {  // the window goes before the dialog's controls, as at the end of a modal run
        gui::DialogWindow window(dlg);
        EXPECT_EQ(window.windowTitle(), QString("Stelvane"));
        EXPECT_EQ(window.size(), window.Units().DialogSize(app::MainDialogTemplate()));
        ExpectAtTemplatePositions(window);
        auto* status = qobject_cast<QLabel*>(window.WidgetFor(app::IDC_UPLINK_STATUS));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->alignment() & Qt::AlignRight);
    }
    dlg.DestroyWindow();
}

TEST_F(StelvaneWindowTest, EnterAndEscapeNeitherCloseTheDialogNorStartAnything) {
    const int result = RunModal(dlg, [&](gui::DialogWindow& window) {
        for (const int id : {app::IDC_SEND_TEXT, app::IDC_NETWORK_USER, app::IDC_START}) {
            QWidget* target = window.WidgetFor(id);
            target->setFocus();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(target, key);
            }
        }
        loop.RunUntil([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_TRUE(dlg.IsRunning()) << "a key ended the dialog";
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(dlg.m_bInputRunning, 0) << "a key pressed Start";
        window.close();  // the close box ends it
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(StelvaneWindowTest, ExitEndsTheDialogWithOk) {
    const int result = RunModal(dlg, [](gui::DialogWindow& window) {
        QTest::mouseClick(window.WidgetFor(IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(gui::QtDialogView::TopWindow(), nullptr);
}

TEST_F(StelvaneWindowTest, TheContextMenuOpensTheAboutBoxOverTheMainWindow) {
    QString caption, version, buildDate;
    bool modalOverMain = false;
    RunModal(dlg, [&](gui::DialogWindow& main) {
        loop.Post([&] {
            gui::DialogWindow* about = gui::QtDialogView::TopWindow();
            ASSERT_NE(about, &main);
            caption = about->windowTitle();
            modalOverMain = about->parentWidget() == &main && about->isModal();
            for (QLabel* label : about->findChildren<QLabel*>()) {
                if (label->text().startsWith("Stelvane")) version = label->text();
                if (label->text().startsWith("Build Date")) buildDate = label->text();
            }
            QTest::keyClick(about->WidgetFor(IDOK), Qt::Key_Return);  // Enter closes a plain box
        });
        const auto menu = main.CreateContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->text() == QString(app::kAboutMenuText)) action->trigger();
        }
        QTest::mouseClick(main.WidgetFor(IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(caption, QString("关于 Stelvane"));
    EXPECT_EQ(version, QString("Stelvane，1.0 版"));
    EXPECT_TRUE(buildDate.startsWith("Build Date: ")) << buildDate.toStdString();
    EXPECT_GT(buildDate.size(), QString("Build Date: ").size());
    EXPECT_TRUE(modalOverMain);
}

TEST_F(StelvaneWindowTest, AboutBoxControlsStandAtTheirConvertedPositions) {
    app::CAboutDlg about(&loop);
    ASSERT_TRUE(about.Create());
    {
        gui::DialogWindow window(about);
        ExpectAtTemplatePositions(window);
    }
    about.DestroyWindow();
}

}  // namespace

namespace {

gui::DialogWindow* WindowOf(const CDialog& dialog) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<gui::DialogWindow*>(widget);
        if (window && &window->Dialog() == &dialog && window->isVisible()) return window;
    }
    return nullptr;
}

TEST_F(StelvaneWindowTest, TheStreamViewIsAModelessWindowWithADrawnPlot) {
    const int result = RunModal(dlg, [this](gui::DialogWindow& main) {
        QTest::mouseClick(main.WidgetFor(app::IDC_STREAM_VIEW), Qt::LeftButton);
        ASSERT_TRUE(dlg.m_pStreamView);
        gui::DialogWindow* view = WindowOf(*dlg.m_pStreamView);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->isModal());
        EXPECT_EQ(view->parentWidget(), nullptr) << "it must not go with the main window";
        EXPECT_EQ(gui::QtDialogView::TopWindow(), &main)
            << "boxes still stand over the main window";
        ExpectAtTemplatePositions(*view);
        EXPECT_EQ(qobject_cast<QLabel*>(view->WidgetFor(app::IDC_STREAM_PLOT)), nullptr)
            << "the plot is drawn, not a text";
        EXPECT_FALSE(view->WidgetFor(app::IDC_STREAM_PLOT)->grab().isNull());
        // The main window stays usable, and ends with the view still open.
        QTest::mouseClick(main.WidgetFor(IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(dlg.m_pStreamView) << "the view goes with the main dialog";
}

}  // namespace
