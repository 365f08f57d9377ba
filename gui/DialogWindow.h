#pragma once
// DialogWindow: the window of one dialog model, built from its template: a fixed-size dialog
// with the template's caption and controls at the template's positions (dialog units
// converted with the dialog font), each widget bound to its control model. GUI thread only;
// the dialog's controls must exist (CDialog::Create or DoModal) and outlive the window.
//
// The window has no dialog keys of its own: a key first goes to the model's
// PreTranslateMessage; Enter and Escape that the model leaves do nothing (they neither close
// the window nor press a button). The close box sends WM_CLOSE to the model, and a right
// click offers the model's system menu, whose items send WM_SYSCOMMAND.
#include <QDialog>
#include <memory>
#include <vector>

#include "controls/Dialog.h"
#include "gui/ControlBinding.h"
#include "gui/DialogUnitConverter.h"

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace gui {

class DialogWindow final : public QDialog {
    Q_OBJECT

  public:
    // parent: the window this one is modal over, or null for a main window.
    explicit DialogWindow(platform::CDialog& dialog, QWidget* parent = nullptr);
    ~DialogWindow() override;

    platform::CDialog& Dialog() const { return m_dialog; }
    const DialogUnitConverter& Units() const { return m_units; }

    // The widget of a control id, or of a template entry (id-less labels included); or null.
    QWidget* WidgetFor(int id) const;
    QWidget* WidgetAt(std::size_t templateIndex) const;

    // The dialog's system menu as a context menu; choosing an item sends WM_SYSCOMMAND.
    std::unique_ptr<QMenu> CreateContextMenu();

    void reject() override;  // only the model ends the dialog

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    QRect GeometryFor(const platform::ControlTemplate& entry, const QWidget& widget) const;
    bool FilterKey(QKeyEvent& key);

    platform::CDialog& m_dialog;
    DialogUnitConverter m_units;
    // Per template entry; declared after nothing the widgets need, and cleared first in
    // the destructor, so every binding goes before its widget.
    std::vector<std::unique_ptr<ControlBinding>> m_bindings;
};

}  // namespace gui
