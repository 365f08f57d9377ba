// stelvane [--dir DIR] [--lang zh|en]: the relay's window. DIR replaces the program directory,
// where every file the program keeps lies (settings, receive logs, source-table cache, send
// text); --lang chooses the language instead of the locale.
#include <QApplication>
#include <QFontMetrics>
#include <cstdio>
#include <optional>
#include <string>

#include "app/StationFolder.h"
#include "app/StelvaneApp.h"
#include "controls/SystemMetrics.h"
#include "gui/DialogFont.h"
#include "gui/QtDialogView.h"
#include "gui/QtEventLoop.h"
#include "gui/QtMessageBox.h"
#include "gui/StelvaneIcon.h"
#include "platform/AppDir.h"
#include "platform/LanguageChoice.h"

namespace {

constexpr int kDialogPointSize = 9;

int Usage(const char* problem) {
    std::fprintf(stderr, "stelvane: %s\nusage: stelvane [--dir DIR] [--lang zh|en]\n%s", problem,
                 platform::kLanguageOptionHelp);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);  // takes Qt's own options out of the arguments
    // Windows come and go with the dialogs' modal runs; that never ends the program.
    application.setQuitOnLastWindowClosed(false);
    application.setApplicationName(QStringLiteral("Stelvane"));
    application.setDesktopFileName(QStringLiteral("stelvane"));

    const QStringList args = QCoreApplication::arguments();
    std::optional<platform::Language> language;
    for (int i = 1; i < args.size(); ++i) {
        QString dir;
        if (args[i] == QLatin1String("--lang") || args[i].startsWith(QLatin1String("--lang="))) {
            const QString value = args[i].contains(u'=') ? args[i].mid(7)
                                  : i + 1 < args.size()  ? args[++i]
                                                         : QString();
            language = platform::ParseLanguageOption(value.toStdString());
            if (!language) return Usage("--lang needs zh or en");
            continue;
        }
        if (args[i] == QLatin1String("--dir")) {
            if (i + 1 >= args.size()) return Usage("--dir needs a directory");
            dir = args[++i];
        } else if (args[i].startsWith(QLatin1String("--dir="))) {
            dir = args[i].mid(6);
        } else {
            return Usage(("unknown argument " + args[i].toStdString()).c_str());
        }
        if (dir.isEmpty()) return Usage("--dir needs a directory");
        const std::string path = dir.toStdString();
        if (!platform::MakeDirectories(path)) {
            std::fprintf(stderr, "stelvane: cannot use the directory %s\n", path.c_str());
            return 2;
        }
        platform::SetProgramDirectory(path);
    }

    // After QApplication, which sets the process's locale from the environment.
    if (const auto problem = platform::UseLanguage(platform::ChooseLanguage(language))) {
        std::fprintf(stderr, "stelvane: %s\n", problem->c_str());
    }

    const QFont font = gui::DialogFont(kDialogPointSize);
    QApplication::setFont(font);
    QApplication::setWindowIcon(gui::StelvaneIcon());
    // Rows of the receive list are as high as a menu check mark: one line of this font.
    platform::SetSystemMetrics(platform::SM_CYMENUCHECK, QFontMetrics(font).height());

    gui::QtEventLoop loop;
    gui::QtMessageBox::Installation messageBoxes;
    gui::QtDialogView::Install();

    // Held until the program ends; a folder that another process runs is left to it.
    const platform::FolderLock folder = app::HoldStationFolder(platform::ProgramDirectory());
    if (!folder.Held()) return 2;

    app::CStelvaneApp theApp(&loop);
    theApp.InitInstance();
    return 0;
}
