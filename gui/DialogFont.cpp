/*
 * Picks the dialog font: the first listed family that is installed, at the given size; otherwise
 * the application font resized to that size, with a warning.
 */
#include "gui/DialogFont.h"

#include <QApplication>
#include <QFontDatabase>

namespace gui {

QFont DialogFont(int pointSize) {
    static const char* const kFamilies[] = {"Noto Sans CJK SC", "WenQuanYi Micro Hei",
                                            "WenQuanYi Zen Hei"};
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kFamilies) {
        // The match ignores case and follows the list's order, so an earlier family wins when
        // several are installed.
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) {
            QFont font(QString::fromLatin1(family), pointSize);
            font.setStyleHint(QFont::SansSerif);
            return font;
        }
    }
    qWarning("Stelvane: no Chinese font found (install fonts-noto-cjk); texts may not show");
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    return font;
}

}  // namespace gui
