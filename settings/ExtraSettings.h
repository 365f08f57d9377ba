#pragma once
// The values kept in StelvaneExtra.cfg, beside Stelvane.cfg (which never changes for them):
// the extra outputs, and the connection options of later features, kept with their
// defaults so a file written now carries them. Missing elements take the defaults here;
// unknown elements are ignored.
#include <string>
#include <vector>

#include "rtcm/ShapingOptions.h"

namespace settings {

struct ExtraOutputSettings {
    int bEnabled = 1;
    std::string strHost;
    std::string strPort = "2101";
    std::string strUser;
    std::string strPassword;  // plain text in memory; protected in the file
    std::string strMountpoint;
    std::string strProtocol = "ntrip1";  // "ntrip1" or "ntrip2"
    int bTls = 0;
    rtcm::ShapingOptions shaping{};  // what this output makes of the stream

    friend bool operator==(const ExtraOutputSettings&, const ExtraOutputSettings&) = default;
};

// The web console of the service.
struct WebSettings {
    int bEnabled = 0;
    std::string strListen = "127.0.0.1:8421";  // ADDRESS:PORT, [::1]:8421 for IPv6
    std::string strUser = "admin";
    // As stored: an Argon2id string, or a password in the clear (written by hand or just
    // typed) that the next save replaces by its hash. Empty: no password set.
    std::string strPassword;
    int bTls = 0;
    std::string strCertFile;
    std::string strKeyFile;

    friend bool operator==(const WebSettings&, const WebSettings&) = default;
};

// One output serving the stream nearby: the built-in caster, a TCP server, UDP datagrams or
// a serial radio.
struct LocalOutputSettings {
    int bEnabled = 1;
    std::string strKind = "ntrip";           // "ntrip", "tcp", "udp" or "serial"
    std::string strListen = "0.0.0.0:2102";  // ntrip and tcp: ADDRESS:PORT, [::]:2102
    std::string strTarget;      // udp: ADDRESS:PORT; serial: a port name (COM33) or device path
    std::string strMountpoint;  // ntrip; empty: the main output's
    std::string strIdentifier;  // ntrip; empty: the mount point
    std::string strCountry;     // ntrip; empty: XXX
    std::string strUser;        // ntrip; empty: no authentication
    std::string strPassword;    // plain text in memory; protected in the file
    int nMaxClients = 32;
    int nBaud = 115200;  // serial
    int bTls = 0;
    std::string strCertFile;
    std::string strKeyFile;

    friend bool operator==(const LocalOutputSettings&, const LocalOutputSettings&) = default;
};

struct ExtraSettings {
    static constexpr std::size_t kMaxOutputs = 4;

    int nInputNtripVersion = 1;  // the NTRIP client input's version: 1 or 2
    int bInputTls = 0;
    std::string strMainProtocol = "auto";  // the main output's login: auto, ntrip1, ntrip2
    int bMainTls = 0;
    rtcm::ShapingOptions mainShaping{};  // what the main output makes of the stream
    std::string strCaFile;
    std::vector<ExtraOutputSettings> outputs;  // at most kMaxOutputs
    WebSettings web;
    static constexpr std::size_t kMaxLocalOutputs = 4;
    std::vector<LocalOutputSettings> localOutputs;  // at most kMaxLocalOutputs

    friend bool operator==(const ExtraSettings&, const ExtraSettings&) = default;
};

enum class ExtraLoadResult {
    kLoaded,      // values read (elements the file lacks keep their defaults)
    kMissing,     // no file: no extra outputs
    kUnreadable,  // a file that cannot be read or is not this document; values untouched
};

// Reads the file into values, which are first reset to their defaults on kLoaded. Never
// shows anything. Outputs past kMaxOutputs (local ones past kMaxLocalOutputs) are ignored.
ExtraLoadResult LoadExtraSettingsFile(const std::string& path, ExtraSettings& values);

// Writes the whole file anew (temporary file and rename, owner-only), passwords protected
// and the console's password hashed. False when it could not be written or a password could
// not be protected or hashed; the old file then stays as it was.
bool SaveExtraSettingsFile(const std::string& path, const ExtraSettings& values);

inline constexpr const char* kExtraSettingsFileName = "StelvaneExtra.cfg";

}  // namespace settings
