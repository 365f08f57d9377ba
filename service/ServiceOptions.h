#pragma once
// The command line of stelvaned, and the preparation of its program directory. Pure
// functions, any thread; failures come back as one-line texts for the caller to print.
#include <chrono>
#include <optional>
#include <string>

#include "platform/Translate.h"

namespace service {

// When a run that is not relaying is started again (see RestartPolicy).
struct RestartTimes {
    std::chrono::milliseconds initialDelay = std::chrono::seconds(10);
    std::chrono::milliseconds maxDelay = std::chrono::minutes(5);
    std::chrono::milliseconds healthyRun = std::chrono::minutes(1);
};

struct ServiceOptions {
    std::string dir;  // empty: the usual program directory
    bool help = false;
    // An unreadable Stelvane.cfg is set aside and the run starts from the defaults
    // (--reset-settings); without it such a file stops the service, untouched.
    bool resetSettings = false;
    std::optional<platform::Language> language;  // --lang; none: from the locale
    RestartTimes restart;  // hidden options, so that tests need not wait for minutes
    // How often the stream summary is printed; zero: never (--stream-summary MINUTES).
    std::chrono::milliseconds streamSummary = std::chrono::minutes(10);
    // --web ADDRESS:PORT: the web console on, listening there, for this run whatever
    // StelvaneExtra.cfg says; empty: as the file says.
    std::string webListen;
};

struct ParseResult {
    ServiceOptions options;
    std::string error;  // empty on success
};

// Reads argv[1..argc-1]: --dir DIR (or --dir=DIR), --stream-summary MINUTES (0 or more),
// --lang zh|en, --web ADDRESS:PORT, --reset-settings, --help, and the hidden --restart-delay-ms N,
// --restart-max-ms N,
// --healthy-run-ms N (positive integers) and --stream-summary-ms N.
ParseResult ParseServiceOptions(int argc, const char* const* argv);

// What --help prints.
std::string ServiceHelpText();

// Makes dir usable as the program directory: creates it (and its parents) when missing.
// Returns the error text when it cannot be created, is not a folder or is not writable.
std::optional<std::string> PrepareDirectory(const std::string& dir);

}  // namespace service
