/*
 * Keeps one view factory in a function-local static; MakeDialogView calls it when set and returns
 * null otherwise, so dialogs run without a view.
 */
#include "controls/DialogView.h"

namespace platform {

namespace {
DialogViewFactory& Factory() {
    static DialogViewFactory factory;
    return factory;
}
}  // namespace

DialogViewFactory SetDialogViewFactory(DialogViewFactory factory) {
    DialogViewFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

std::unique_ptr<DialogView> MakeDialogView(CDialog& dialog) {
    return Factory() ? Factory()(dialog) : nullptr;
}

}  // namespace platform
