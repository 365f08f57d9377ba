#pragma once
// What the console shows of a station, copied from the dialog on its own thread and handed
// to the routes as a value; and its JSON form, the one that /api/status answers and the
// pages are built on (field by field below).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"

namespace web {

inline constexpr std::size_t kMaxEventLines = 200;

struct InputStatus {
    std::string mode;   // "serial", "tcp-server", "tcp-client" or "ntrip-client"
    std::string peer;   // the port, or host:port (mount point included for a caster)
    std::string state;  // "stopped", "connecting", "connected" (delivering) or "failed"
    std::uint64_t bytesReceived = 0;           // in this run
    std::optional<double> lastDataAgeSeconds;  // none: no bytes yet in this run

    friend bool operator==(const InputStatus&, const InputStatus&) = default;
};

struct OutputStatus {
    std::string name;  // "main", or mount@host:port of an extra output
    bool main = false;
    std::string state;      // "stopped", "connecting", "logged-in", "refused", "waiting", ...
    bool loggedIn = false;  // the caster took the login and the stream flows
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesDropped = 0;
    std::string lastStatus;  // the last status text, as the program shows it
    std::uint32_t reconnects = 0;

    friend bool operator==(const OutputStatus&, const OutputStatus&) = default;
};

// A local output of the settings that is enabled, and its clients now.
struct LocalOutputStatus {
    std::string name;      // as its lines name it ("BASE@0.0.0.0:2102"); empty while not serving
    std::string kind;      // "ntrip", "tcp", "udp" or "serial"
    std::string address;   // where it listens (ntrip, tcp) or sends (udp, serial)
    bool serving = false;  // started in this run
    std::uint64_t clients = 0;

    friend bool operator==(const LocalOutputStatus&, const LocalOutputStatus&) = default;
};

// The stream's figures that /metrics gives, taken on every read (cheap, unlike streamJson).
struct MessageFigures {
    int number = 0;
    std::uint64_t frames = 0;
    double ageSeconds = 0;  // since the last frame of this number

    friend bool operator==(const MessageFigures&, const MessageFigures&) = default;
};

struct StreamFigures {
    bool decoded = false;  // false: the stream is not decoded, and nothing below is known
    std::uint64_t crcErrors = 0;
    std::vector<MessageFigures> messages;  // by message number
    int stationId = -1;                    // -1 until a message carries one
    std::string receiver;
    std::string antenna;

    friend bool operator==(const StreamFigures&, const StreamFigures&) = default;
};

struct StatusSnapshot {
    bool running = false;  // between Start and Stop
    InputStatus input;
    std::vector<OutputStatus> outputs;            // the main output first, then the extra ones
    std::vector<LocalOutputStatus> localOutputs;  // in the settings' order
    std::vector<std::string> events;              // the service's lines, oldest first
    // What the stream view shows, as the JSON text /api/stream answers (made on the loop
    // thread from the stream monitor); empty when the stream is not decoded.
    std::string streamJson;
    StreamFigures stream;
    // The settings of both files as the dialog holds them. Passwords are in the clear here:
    // no answer may ever carry them.
    settings::StelvaneSettings stationSettings;
    settings::ExtraSettings extraSettings;

    friend bool operator==(const StatusSnapshot&, const StatusSnapshot&) = default;
};

// The snapshot as JSON (at most the last kMaxEventLines events):
//   {"running":bool,
//    "input":{"mode":s,"peer":s,"state":s,"bytesReceived":n,"lastDataAge":n|null},
//    "outputs":[{"name":s,"main":bool,"state":s,"loggedIn":bool,"bytesSent":n,
//                "bytesDropped":n,"lastStatus":s,"reconnects":n}, ...],
//    "localOutputs":[{"name":s,"kind":s,"address":s,"serving":bool,"clients":n}, ...],
//    "events":[s, ...]}
// lastDataAge is in seconds; clients is the number connected now (a UDP or serial output
// has none).
std::string StatusJson(const StatusSnapshot& status);

// The snapshot read back from StatusJson's text; empty when a field is missing or of the
// wrong type (a text without localOutputs, from an older station, reads as none). For the tests and
// for scripts written in C++.
std::optional<StatusSnapshot> ReadStatusJson(std::string_view json);

}  // namespace web
