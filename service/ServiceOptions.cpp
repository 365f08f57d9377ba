/*
 * Turns argv into ServiceOptions one argument at a time and stops at the first bad one, returning
 * the options read so far and a one-line error. An option's value comes inline after '=' or from
 * the next argument. Restart delays are parsed through a table of member pointers into
 * RestartTimes, and the cap is reconciled with the first delay after the loop. The help text and
 * the directory check are separate functions for the caller to run.
 */
#include "service/ServiceOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/AppDir.h"
#include "platform/LanguageChoice.h"
#include "web/ListenAddress.h"

namespace service {

namespace {

using std::chrono::milliseconds;

// A whole positive decimal number of milliseconds, nothing else.
std::optional<milliseconds> ParseMilliseconds(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on an empty text, a trailing character ('10s'), overflow, zero or a negative number;
    // from_chars also rejects a leading '+' or space.
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return milliseconds(value);
}

// A whole decimal number from 0 to `most`, nothing else.
std::optional<long long> ParseCount(std::string_view text, long long most) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The same checks, but zero is accepted and the bound is inclusive: '0' passes, while '-1' and
    // most + 1 do not.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > most) {
        return std::nullopt;
    }
    return value;
}

struct DelayOption {
    std::string_view name;
    // A pointer to member, so that one loop parses every delay option into the field it names.
    milliseconds RestartTimes::*field;
};

constexpr DelayOption kDelayOptions[] = {
    {"--restart-delay-ms", &RestartTimes::initialDelay},
    {"--restart-max-ms", &RestartTimes::maxDelay},
    {"--healthy-run-ms", &RestartTimes::healthyRun},
};

// Splits "--name=value" into its parts; a plain "--name" has no value yet.
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg) {
    const auto equals = arg.find('=');
    // Only an argument that starts with '--' and holds '=' is split, at the first '=':
    // '--web=[::1]:8421' gives ('--web', '[::1]:8421') and '--dir=' gives an empty value, while
    // '-h=1' stays whole and is later unknown.
    if (arg.rfind("--", 0) != 0 || equals == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

}  // namespace

ParseResult ParseServiceOptions(int argc, const char* const* argv) {
    ParseResult result;
    ServiceOptions& options = result.options;
    for (int i = 1; i < argc; ++i) {
        const auto split = SplitOption(argv[i]);
        const std::string_view name = split.first;
        const std::optional<std::string_view> inlineValue = split.second;
        // The value of an option that takes one: after '=' or the next argument.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            // Consumes the next argument by advancing the loop's i, whatever it looks like: '--dir
            // --help' takes '--help' as the directory.
            if (i + 1 < argc) return std::string_view(argv[++i]);
            return std::nullopt;
        };
        if (name == "--help" || name == "-h") {
            // A flag given as '--help=x' is an error rather than being ignored.
            if (inlineValue) return {options, "--help takes no value"};
            options.help = true;
            continue;
        }
        if (name == "--reset-settings") {
            if (inlineValue) return {options, "--reset-settings takes no value"};
            options.resetSettings = true;
            continue;
        }
        if (name == "--dir") {
            const auto dir = value();
            // An empty directory, as from '--dir=', is refused, since an empty dir stands for the
            // usual program directory.
            if (!dir || dir->empty()) return {options, "--dir needs a directory"};
            options.dir = std::string(*dir);
            continue;
        }
        if (name == "--lang") {
            const auto text = value();
            const auto language = text ? platform::ParseLanguageOption(*text) : std::nullopt;
            if (!language) return {options, "--lang needs zh or en"};
            options.language = language;
            continue;
        }
        if (name == "--web") {
            const auto text = value();
            // The address is only checked here; the original text is what gets stored.
            if (!text || !web::ParseListenAddress(*text)) {
                return {options, "--web needs ADDRESS:PORT (127.0.0.1:8421, [::1]:8421)"};
            }
            options.webListen = std::string(*text);
            continue;
        }
        if (name == "--stream-summary" || name == "--stream-summary-ms") {
            const bool minutes = name == "--stream-summary";
            const auto text = value();
            // A year at most: beyond that the figure is a typing error.
            const auto count =
                text ? ParseCount(*text, minutes ? 525600 : 31536000000LL) : std::nullopt;
            if (!count) {
                return {options, std::string(name) + (minutes ? " needs a number of minutes"
                                                              : " needs a number of ms")};
            }
            options.streamSummary =
                minutes ? std::chrono::minutes(*count) : std::chrono::milliseconds(*count);
            continue;
        }
        bool known = false;
        // The names in the table differ, so at most one entry matches; an option given twice keeps
        // its last value.
        for (const DelayOption& delay : kDelayOptions) {
            if (name != delay.name) continue;
            known = true;
            const auto text = value();
            const auto ms = text ? ParseMilliseconds(*text) : std::nullopt;
            if (!ms) {
                return {options, std::string(delay.name) + " needs a positive number of ms"};
            }
            // Writes through the member pointer: '--restart-max-ms 2000' sets
            // options.restart.maxDelay to 2000 ms.
            options.restart.*delay.field = *ms;
        }
        if (!known) {
            return {options,
                    "unknown option '" + std::string(argv[i]) + "' (see stelvaned --help)"};
        }
    }
    RestartTimes& times = options.restart;
    // Keeps the cap at least the first delay: with '--restart-delay-ms 600000' and the default cap
    // of 300000, the cap rises to 600000, so RestartPolicy's min(delay * 2, maxDelay) holds the
    // delay at 600000 rather than dropping it.
    if (times.maxDelay < times.initialDelay) times.maxDelay = times.initialDelay;
    return result;
}

std::string ServiceHelpText() {
    // The first literal becomes a std::string so that each following + appends.
    return std::string(
               "usage: stelvaned [--dir DIR] [--stream-summary MINUTES] [--lang zh|en]\n"
               "                 [--web ADDRESS:PORT] [--reset-settings]\n"
               "Relays the GNSS correction stream of the configured input to the NTRIP caster,\n"
               "without a window: the settings are the window's (Stelvane.cfg in the program\n"
               "directory), Start is pressed at once, and a run that stops relaying is started\n"
               "again after 10 s, waiting up to 5 min while restarts keep failing.\n"
               "Connection events and uplink states go to standard output, warnings to standard\n"
               "error, one time-stamped line each. SIGINT or SIGTERM closes everything, exit 0.\n"
               "  --dir DIR  keep every file (settings, receive logs, source table, send text)\n"
               "             in DIR instead of the program directory; created when missing\n"
               "  --stream-summary MINUTES\n"
               "             print a line about the input stream (its RTCM 3 messages and their\n"
               "             intervals, the station and its position, satellites, errors) every\n"
               "             MINUTES (default 10), when its messages or position change (once\n"
               "             their intervals are known) and when an interval changes by half;\n"
               "             0 prints none, and the stream is not decoded at all\n") +
           platform::kLanguageOptionHelp +
           "  --web ADDRESS:PORT\n"
           "             serve the web console there for this run (127.0.0.1:8421,\n"
           "             [::1]:8421), whatever <Web> in StelvaneExtra.cfg says; an address\n"
           "             other computers reach needs the console's password set\n"
           "  --reset-settings\n"
           "             when Stelvane.cfg cannot be read, set it aside as Stelvane.cfg.bad\n"
           "             and start from the defaults (without it, such a file stops the\n"
           "             service with status 2 and stays as it is)\n"
           "  --help     show this text\n"
           "Exit status 2: an unknown option, a directory that cannot be used, or a settings\n"
           "file that cannot be read.\n";
}

std::optional<std::string> PrepareDirectory(const std::string& dir) {
    struct stat st {};
    // A failing stat counts as missing, whatever errno says, and creation is attempted.
    if (::stat(dir.c_str(), &st) != 0) {
        if (!platform::MakeDirectories(dir)) {
            return "cannot create the directory " + dir + ": " + std::strerror(errno);
        }
        // Stats again after creating, so the type and access checks below see the new directory.
        if (::stat(dir.c_str(), &st) != 0) {
            return "cannot use the directory " + dir + ": " + std::strerror(errno);
        }
    }
    if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
    // AT_EACCESS checks with the effective user and group IDs; write and search permission are
    // both needed to create files inside.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return "the directory " + dir + " is not writable: " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace service
