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
    // Corrections before the login (an RTCM 3 frame in the last 10 s), and a logout after
    // nIdleLogout seconds without one (0: never). On for extra outputs unless the file says
    // otherwise; the main output's (mainLink) is off, as it always logged in on any bytes.
    int bWaitForRtcm = 1;
    int nIdleLogout = 0;
    // Backup casters, HOST:PORT ([2001:db8::1]:2101 for IPv6; empty: none), reached with the
    // output's protocol, TLS, mount point and login; used after nFailoverAfter seconds of
    // failing, the first caster tried again every nReturnAfter seconds.
    std::string strBackup1{};
    std::string strBackup2{};
    int nFailoverAfter = 120;
    int nReturnAfter = 600;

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

// The alerts the station sends itself when its input is silent or an output is not logged
// in for longer than After seconds, and when that ends.
struct AlertSettings {
    static constexpr int kMaxAfterSeconds = 7 * 24 * 3600;

    int nAfterSeconds = 120;  // 1 to kMaxAfterSeconds
    std::string strCommand;   // a program and its arguments, split as a shell splits words
    std::string strWebhook;   // an http or https URL the event is POSTed to as JSON

    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};

// Recordings of the input: raw files and RINEX observation files, and how long they stay.
struct RecordingSettings {
    int bRaw = 0;                        // raw files of the input's bytes
    int bRinex = 0;                      // RINEX 3.04 observation files
    std::string strDir;                  // empty: "recordings" in the program folder
    std::string strName;                 // raw files' name; empty: the main mount point
    std::string strPeriod = "hour";      // raw files: "hour" or "day"
    std::string strRinexPeriod = "day";  // RINEX files: "day" or "hour"
    int nKeepDays = 30;                  // 0: no limit by age
    int nKeepMB = 2048;                  // 0: no limit by size
    int bGzip = 0;                       // RINEX files gzip-compressed when closed
    std::string strStation;              // RINEX: four-character name; empty: from strName
    int nMonument = 0;                   // RINEX: 0..9
    int nReceiver = 0;                   // RINEX: 0..9
    std::string strCountry = "XXX";      // RINEX: ISO 3166 three-letter code

    friend bool operator==(const RecordingSettings&, const RecordingSettings&) = default;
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
    rtcm::ShapingOptions shaping{};  // what this output makes of the stream

    friend bool operator==(const LocalOutputSettings&, const LocalOutputSettings&) = default;
};

struct ExtraSettings {
    static ExtraOutputSettings MainLinkDefaults() {
        ExtraOutputSettings main;
        main.bWaitForRtcm = 0;
        return main;
    }

    static constexpr std::size_t kMaxOutputs = 4;

    int nInputNtripVersion = 1;  // the NTRIP client input's version: 1 or 2
    int bInputTls = 0;
    // The NTRIP client input's GGA sentence for network mount points: "off", "fixed" (the
    // position below) or "stream" (the station position the input stream itself carries),
    // sent after the request and every nGgaEvery seconds.
    std::string strGga = "off";
    std::string strGgaPosition;  // "latitude,longitude,height" in degrees and metres
    int nGgaEvery = 10;
    std::string strMainProtocol = "auto";  // the main output's login: auto, ntrip1, ntrip2
    int bMainTls = 0;
    rtcm::ShapingOptions mainShaping{};  // what the main output makes of the stream
    std::string strCaFile;
    std::vector<ExtraOutputSettings> outputs;  // at most kMaxOutputs
    WebSettings web;
    AlertSettings alerts;
    RecordingSettings recording;
    // The main output's corrections and backup options, under <MainOutput>: its caster,
    // login, protocol and TLS are those above and of Stelvane.cfg, so only bWaitForRtcm,
    // nIdleLogout, the backups, nFailoverAfter and nReturnAfter of it are used.
    ExtraOutputSettings mainLink = MainLinkDefaults();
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
