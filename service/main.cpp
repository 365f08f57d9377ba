// stelvaned [--dir DIR] [--lang zh|en] [--web ADDRESS:PORT]: the relay without a window. The main
// dialog's own logic runs on the epoll loop; a console skin reports what the window would show and
// presses Start, and SIGINT or SIGTERM close the dialog as its close box would.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/StelvaneApp.h"
#include "controls/MessageBox.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "platform/FolderLock.h"
#include "platform/LanguageChoice.h"
#include "service/ConsoleReporter.h"
#include "service/ConsoleSkin.h"
#include "service/ServiceOptions.h"
#include "service/SettingsCheck.h"
#include "service/SignalWatcher.h"

namespace {

constexpr int kUsageError = 2;

int Fail(int status, const std::string& problem) {
    std::fprintf(stderr, "stelvaned: %s\n", problem.c_str());
    return status;
}

// The directory every file of the program lies in: DIR when given, made ready for use.
int UseDirectory(const std::string& dir) {
    if (dir.empty()) {
        if (platform::ProgramDirectory().empty()) {
            return Fail(kUsageError, "no usable program directory; give one with --dir DIR");
        }
        return 0;
    }
    std::error_code ec;
    const std::string path = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (ec) return Fail(kUsageError, "cannot use the directory " + dir + ": " + ec.message());
    if (const auto problem = service::PrepareDirectory(path)) return Fail(kUsageError, *problem);
    platform::SetProgramDirectory(path);
    return 0;
}

// Why this process may not run the station in dir; empty when the lock is held.
std::string FolderProblem(const platform::FolderLock& folder, const std::string& dir) {
    switch (folder.GetState()) {
        case platform::FolderLock::State::kHeld:
            return {};
        case platform::FolderLock::State::kInUse: {
            const std::string holder = folder.Holder() > 0
                                           ? "process " + std::to_string(folder.Holder())
                                           : std::string("another process");
            return "the folder " + dir + " is in use by " + holder +
                   "; one station folder runs one process";
        }
        case platform::FolderLock::State::kFailed:
            break;
    }
    return folder.Problem();
}

int RunService(const service::ServiceOptions& options) {
    platform::EpollLoop loop;
    service::ConsoleReporter reporter;
    const service::SettingsCheck settingsCheck =
        service::CheckSettingsFile(platform::ProgramDirectory(), options.resetSettings, reporter);
    if (!settingsCheck.proceed) return Fail(kUsageError, settingsCheck.problem);
    // Nobody answers a box here: a warning is printed and the program carries on, as after OK.
    platform::SetMessageBoxHandler([&reporter](const std::string& text, unsigned) {
        reporter.Warn(text);
        return platform::IDOK;
    });
    service::ConsoleSkin skin(reporter, options.restart);
    skin.SetStreamSummaryPeriod(options.streamSummary);
    skin.SetWebListen(options.webListen);
    service::SignalWatcher signals(loop, [&](int signo) {
        reporter.Report("service", signo == SIGINT ? "SIGINT: closing" : "SIGTERM: closing");
        skin.RequestClose();
    });

    reporter.Report("service", "starting in " + platform::ProgramDirectory());
    app::CStelvaneApp theApp(&loop);
    theApp.InitInstance();
    platform::SetMessageBoxHandler({});
    if (theApp.DialogResult() < 0) return Fail(1, "the relay could not start");
    reporter.Report("service", "closed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const service::ParseResult parsed = service::ParseServiceOptions(argc, argv);
    if (!parsed.error.empty()) return Fail(kUsageError, parsed.error);
    if (parsed.options.help) {
        std::fputs(service::ServiceHelpText().c_str(), stdout);
        return 0;
    }
    // A catalog that cannot be used leaves the texts Chinese; the relay runs all the same.
    if (const auto problem =
            platform::UseLanguage(platform::ChooseLanguage(parsed.options.language))) {
        std::fprintf(stderr, "stelvaned: %s\n", problem->c_str());
    }
    if (const int status = UseDirectory(parsed.options.dir); status != 0) return status;
    // Before any file of the folder is read: a second process would log in with the same
    // mount point and write the same settings and receive log. Held until the process ends.
    const std::string dir = platform::ProgramDirectory();
    const platform::FolderLock folder(dir);
    if (const std::string problem = FolderProblem(folder, dir); !problem.empty()) {
        return Fail(kUsageError, problem);
    }
    // Before any thread exists, so that every thread leaves the signals to the loop.
    if (!service::SignalWatcher::Block()) return Fail(1, "cannot block SIGINT and SIGTERM");
    try {
        return RunService(parsed.options);
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
}
