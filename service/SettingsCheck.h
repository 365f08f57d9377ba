#pragma once
// The service's look at Stelvane.cfg before the relay starts. A service that relays nowhere
// helps nobody, so a file that cannot be read stops it (the file untouched) unless it is told
// to start from the defaults; values that cannot be used are named as warnings. Main thread,
// before the dialog exists.
#include <string>

#include "service/ConsoleReporter.h"

namespace service {

struct SettingsCheck {
    bool proceed = true;
    std::string problem;  // when not proceeding: the line to print
};

// Checks the settings file of dir. With resetUnreadable, an unreadable file is set aside
// (".bad") and the run goes on from the defaults.
SettingsCheck CheckSettingsFile(const std::string& dir, bool resetUnreadable,
                                ConsoleReporter& reporter);

}  // namespace service
