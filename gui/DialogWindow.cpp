#include "gui/DialogWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "gui/ControlBindingFactory.h"
#include "gui/StelvaneIcon.h"

namespace gui {

namespace {

using platform::ControlKind;

QFont DialogFont(const platform::DialogTemplate& dialogTemplate) {
    QFont font = QApplication::font();
    if (dialogTemplate.fontPointSize > 0) font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

// The key code the dialog model knows for a key, or 0 for keys it has no use for.
WPARAM VirtualKeyOf(const QKeyEvent& key) {
    const int k = key.key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return platform::VK_RETURN;
    if (k == Qt::Key_Escape) return platform::VK_ESCAPE;
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab) return 0x09;
    if (k == Qt::Key_Space) return 0x20;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<WPARAM>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<WPARAM>('0' + (k - Qt::Key_0));
    return 0;
}

bool IsEnterOrEscape(const QKeyEvent& key) {
    const WPARAM vk = VirtualKeyOf(key);
    return vk == platform::VK_RETURN || vk == platform::VK_ESCAPE;
}

// A closed combo box is as high as an edit; the template's height is its dropped list.
constexpr int kClosedComboHeightDu = 13;

}  // namespace

DialogWindow::DialogWindow(platform::CDialog& dialog, QWidget* parent)
    : QDialog(parent),
      m_dialog(dialog),
      m_units(DialogUnitConverter::ForFont(DialogFont(dialog.Template()))) {
    const platform::DialogTemplate& t = dialog.Template();
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A main window stands in the task bar and can be minimised; a box over it cannot.
    flags |= parent ? Qt::Dialog : (Qt::Window | Qt::WindowMinimizeButtonHint);
    setWindowFlags(flags);
    if (parent) setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString::fromStdString(t.caption));
    setFont(DialogFont(t));
    if (dialog.GetIcon(TRUE) != 0) setWindowIcon(StelvaneIcon());
    setFixedSize(m_units.DialogSize(t));
    BuildControls();
    qApp->installEventFilter(this);
}

DialogWindow::~DialogWindow() {
    qApp->removeEventFilter(this);
    m_bindings.clear();
}

void DialogWindow::BuildControls() {
    const auto& entries = m_dialog.Template().controls;
    m_bindings.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        platform::CControl* control = m_dialog.ItemAt(i);
        if (!control) continue;
        m_bindings[i] = CreateControlBinding(*control, entries[i], *this);
        if (!m_bindings[i]) {
            qWarning("Stelvane: control %d has a model of another kind; it is not shown",
                     entries[i].id);
            continue;
        }
        QWidget* widget = m_bindings[i]->Widget();
        widget->setObjectName(entries[i].id == platform::IDC_STATIC
                                  ? QStringLiteral("item%1").arg(i)
                                  : QStringLiteral("control%1").arg(entries[i].id));
        widget->setGeometry(GeometryFor(entries[i], *widget));
        // Frames (and the tabs' pane) stay beneath the controls they surround.
        if (entries[i].kind == ControlKind::GroupBox) widget->lower();
    }
    // The tabs beneath everything, group boxes included.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == ControlKind::Tab && m_bindings[i]) m_bindings[i]->Widget()->lower();
    }
}

QRect DialogWindow::GeometryFor(const platform::ControlTemplate& entry,
                                const QWidget& widget) const {
    QRect r = m_units.ToPixels(entry.pos);
    switch (entry.kind) {
        case ControlKind::ComboBox:
            r.setHeight(m_units.Y(kClosedComboHeightDu));
            break;
        case ControlKind::Label:
        case ControlKind::AutoCheckBox: {
            // A CJK font is wider than the template's font: a left-aligned text may use the
            // free room to its right rather than be cut off.
            const bool leftAligned =
                entry.kind == ControlKind::AutoCheckBox ||
                (entry.style & (platform::SS_RIGHT | platform::SS_CENTER)) == 0;
            if (leftAligned) {
                const int needed = widget.sizeHint().width();
                const int room = width() - r.x();
                r.setWidth(std::min(std::max(r.width(), needed), room));
            }
            break;
        }
        default:
            break;
    }
    return r;
}

QWidget* DialogWindow::WidgetFor(int id) const {
    const auto& entries = m_dialog.Template().controls;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) return WidgetAt(i);
    }
    return nullptr;
}

QWidget* DialogWindow::WidgetAt(std::size_t templateIndex) const {
    if (templateIndex >= m_bindings.size() || !m_bindings[templateIndex]) return nullptr;
    return m_bindings[templateIndex]->Widget();
}

std::unique_ptr<QMenu> DialogWindow::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    for (const platform::MenuItem& item : m_dialog.GetSystemMenu()->Items()) {
        if (item.IsSeparator()) {
            menu->addSeparator();  // QMenu hides leading and doubled separators itself
            continue;
        }
        const UINT id = item.id;
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        connect(action, &QAction::triggered, this,
                [this, id] { m_dialog.SendMessage(platform::WM_SYSCOMMAND, id, 0); });
    }
    return menu;
}

void DialogWindow::reject() {}

void DialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the model's OnClose decides, and ends the dialog when it will
    m_dialog.SendMessage(WM_CLOSE, 0, 0);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    // Qt's dialog keys (Enter presses the default button, Escape closes) do not apply.
    if (IsEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = CreateContextMenu();
    if (menu->isEmpty()) return;
    menu->exec(event->globalPos());
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The first delivery only (to the focus widget); not its propagation to parents,
        // and not keys of other windows such as an open drop-down list.
        QWidget* target = QApplication::focusWidget();
        if (!target) target = this;
        if (watched == target && target->window() == this) {
            if (FilterKey(*static_cast<QKeyEvent*>(event))) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool DialogWindow::FilterKey(QKeyEvent& key) {
    const WPARAM vk = VirtualKeyOf(key);
    if (vk != 0) {
        platform::MSG msg{platform::WM_KEYDOWN, vk, 0};
        if (m_dialog.PreTranslateMessage(&msg)) return true;
    }
    // Left to the control: Enter and Escape mean nothing to a single-line control, while
    // Qt's controls would treat them as dialog keys (a combo box picks an item).
    return IsEnterOrEscape(key);
}

}  // namespace gui
