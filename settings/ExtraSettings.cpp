/*
 * Reads and writes the extra settings XML file: input and main output options, further outputs,
 * the web console, alerts, local outputs and recording. Loading reads into a fresh ExtraSettings
 * and checks every value, keeping the default for any missing, unknown or out-of-range one. The
 * document searches forward from the last element found, so each Read function must run in the
 * same order as its Write counterpart lays elements out. Saving first reads the stored password
 * texts from the file being replaced and gives up before writing if any password cannot be
 * protected or hashed.
 */
#include "settings/ExtraSettings.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/Text.h"
#include "settings/PasswordHash.h"
#include "settings/PasswordProtection.h"
#include "settings/ShapingSettings.h"
#include "settings/XmlDocument.h"

namespace settings {

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr const char* kRoot = "StelvaneExtra";

// Any nonzero value is written as 1.
std::string Flag(int value) {
    return value ? "1" : "0";
}

// Only 0 or 1 after trimming count; text such as true or yes keeps the fallback.
int ReadFlag(const std::string& text, int fallback) {
    const std::string trimmed = platform::Trim(text);
    if (trimmed == "1") return 1;
    if (trimmed == "0") return 0;
    return fallback;
}

// The child's text, when the current element has that child after the last one read.
std::optional<std::string> Child(XmlDocument& document, const char* name) {
    // The search goes forward, so a child read out of the written order is not found and keeps its
    // default.
    if (!document.FindChildElement(name)) return std::nullopt;
    return document.ChildText();
}

void ReadInputGga(XmlDocument& document, ExtraSettings& values) {
    // An unknown mode is ignored and the default kept.
    if (auto gga = Child(document, "Gga")) {
        const std::string mode = platform::Trim(*gga);
        if (mode == "off" || mode == "fixed" || mode == "stream") values.strGga = mode;
    }
    if (auto position = Child(document, "GgaPosition")) {
        values.strGgaPosition = platform::Trim(*position);
    }
    if (auto every = Child(document, "GgaEvery")) {
        const int seconds = platform::AtoI(*every);
        // GgaEvery must lie between 1 and 3600 seconds; 0 or 7200 keep the default.
        if (seconds >= 1 && seconds <= 3600) values.nGgaEvery = seconds;
    }
}

// Only a station that uses GGA has its elements: every other file stays as it was.
void WriteInputGga(XmlDocument& document, const ExtraSettings& values) {
    // A default-constructed ExtraSettings gives the values to compare against; if any one of the
    // three differs, all three are written.
    const ExtraSettings defaults;
    if (values.strGga == defaults.strGga && values.strGgaPosition == defaults.strGgaPosition &&
        values.nGgaEvery == defaults.nGgaEvery) {
        return;
    }
    document.AddChildElement("Gga", values.strGga);
    document.AddChildElement("GgaPosition", values.strGgaPosition);
    document.AddChildElement("GgaEvery", std::to_string(values.nGgaEvery));
}

void ReadInput(XmlDocument& document, ExtraSettings& values) {
    // Without an Input element the whole group keeps its defaults.
    if (!document.FindElement("Input")) return;
    if (auto version = Child(document, "NtripVersion")) {
        const int number = platform::AtoI(*version);
        if (number == 1 || number == 2) values.nInputNtripVersion = number;
    }
    // The flag's fallback is the current value, so malformed Tls text leaves it unchanged.
    if (auto tls = Child(document, "Tls")) values.bInputTls = ReadFlag(*tls, values.bInputTls);
    ReadInputGga(document, values);
}

// The main output's link options are an output's, read and written as there.
void ReadOutputCorrections(XmlDocument& document, ExtraOutputSettings& output);
void ReadOutputBackups(XmlDocument& document, ExtraOutputSettings& output);

void ReadMainOutput(XmlDocument& document, ExtraSettings& values) {
    if (!document.FindElement("MainOutput")) return;
    if (auto protocol = Child(document, "Protocol")) {
        const std::string p = platform::Trim(*protocol);
        // auto is accepted for the main output only; further outputs take ntrip1 or ntrip2.
        if (p == "auto" || p == "ntrip1" || p == "ntrip2") values.strMainProtocol = p;
    }
    if (auto tls = Child(document, "Tls")) values.bMainTls = ReadFlag(*tls, values.bMainTls);
    // Shaping, corrections and backups are read in the order SaveExtraSettingsFile writes them
    // inside MainOutput.
    ReadShaping(document, values.mainShaping);
    ReadOutputCorrections(document, values.mainLink);
    ReadOutputBackups(document, values.mainLink);
}

void ReadOutputCorrections(XmlDocument& document, ExtraOutputSettings& output) {
    if (auto v = Child(document, "WaitForRtcm")) {
        output.bWaitForRtcm = ReadFlag(*v, output.bWaitForRtcm);
    }
    if (auto v = Child(document, "IdleLogout")) {
        const int seconds = platform::AtoI(*v);
        // IdleLogout may be 0, unlike the other times, and reaches at most a day, 86400 seconds.
        if (seconds >= 0 && seconds <= 86400) output.nIdleLogout = seconds;
    }
}

void ReadOutputBackups(XmlDocument& document, ExtraOutputSettings& output) {
    if (auto v = Child(document, "Backup1")) output.strBackup1 = platform::Trim(*v);
    if (auto v = Child(document, "Backup2")) output.strBackup2 = platform::Trim(*v);
    if (auto v = Child(document, "FailoverAfter")) {
        const int seconds = platform::AtoI(*v);
        // Both failover times must lie between 1 and 86400 seconds.
        if (seconds >= 1 && seconds <= 86400) output.nFailoverAfter = seconds;
    }
    if (auto v = Child(document, "ReturnAfter")) {
        const int seconds = platform::AtoI(*v);
        if (seconds >= 1 && seconds <= 86400) output.nReturnAfter = seconds;
    }
}

void WriteOutputBackups(XmlDocument& document, const ExtraOutputSettings& output) {
    const ExtraOutputSettings defaults;
    // All four backup elements are written together when any one differs from a default output's,
    // and none are written otherwise.
    if (output.strBackup1 == defaults.strBackup1 && output.strBackup2 == defaults.strBackup2 &&
        output.nFailoverAfter == defaults.nFailoverAfter &&
        output.nReturnAfter == defaults.nReturnAfter) {
        return;
    }
    document.AddChildElement("Backup1", output.strBackup1);
    document.AddChildElement("Backup2", output.strBackup2);
    document.AddChildElement("FailoverAfter", std::to_string(output.nFailoverAfter));
    document.AddChildElement("ReturnAfter", std::to_string(output.nReturnAfter));
}

// Only an output that uses them has these elements: every other file stays as it was.
void WriteOutputCorrections(XmlDocument& document, const ExtraOutputSettings& output,
                            const ExtraOutputSettings& defaults) {
    // Defaults come as a parameter because the main link compares against MainLinkDefaults, while
    // further outputs compare against a default ExtraOutputSettings.
    if (output.bWaitForRtcm == defaults.bWaitForRtcm &&
        output.nIdleLogout == defaults.nIdleLogout) {
        return;
    }
    document.AddChildElement("WaitForRtcm", Flag(output.bWaitForRtcm));
    document.AddChildElement("IdleLogout", std::to_string(output.nIdleLogout));
}

ExtraOutputSettings ReadOutput(XmlDocument& document) {
    // Each Output starts from defaults, so an element missing from one output never takes another
    // output's value.
    ExtraOutputSettings output;
    if (auto v = Child(document, "Enabled")) output.bEnabled = ReadFlag(*v, output.bEnabled);
    if (auto v = Child(document, "Host")) output.strHost = platform::Trim(*v);
    if (auto v = Child(document, "Port")) output.strPort = platform::Trim(*v);
    // User and password are not trimmed, so surrounding spaces stay part of them.
    if (auto v = Child(document, "User")) output.strUser = *v;
    // The stored text is protected; UnprotectPassword turns it back into the password in use.
    if (auto v = Child(document, "Password")) output.strPassword = UnprotectPassword(*v);
    if (auto v = Child(document, "Mountpoint")) output.strMountpoint = platform::Trim(*v);
    if (auto v = Child(document, "Protocol")) {
        const std::string p = platform::Trim(*v);
        if (p == "ntrip1" || p == "ntrip2") output.strProtocol = p;
    }
    if (auto v = Child(document, "Tls")) output.bTls = ReadFlag(*v, output.bTls);
    ReadShaping(document, output.shaping);
    ReadOutputCorrections(document, output);
    ReadOutputBackups(document, output);
    return output;
}

void ReadOutputs(XmlDocument& document, ExtraSettings& values) {
    // Enter moves into the children of Outputs, and Leave returns so that the later siblings of
    // Outputs can still be found.
    if (!document.FindElement("Outputs") || !document.Enter()) return;
    // At most kMaxOutputs outputs are read; Output elements beyond that are ignored.
    while (values.outputs.size() < ExtraSettings::kMaxOutputs && document.FindElement("Output")) {
        values.outputs.push_back(ReadOutput(document));
    }
    document.Leave();
}

void ReadWeb(XmlDocument& document, ExtraSettings& values) {
    if (!document.FindElement("Web")) return;
    WebSettings& web = values.web;
    if (auto v = Child(document, "Enabled")) web.bEnabled = ReadFlag(*v, web.bEnabled);
    if (auto v = Child(document, "Listen")) web.strListen = platform::Trim(*v);
    if (auto v = Child(document, "User")) web.strUser = *v;
    // The console password is kept exactly as stored, with no unprotect step, matching WriteWeb's
    // use of HashPassword rather than ProtectPassword.
    if (auto v = Child(document, "Password")) web.strPassword = *v;
    if (auto v = Child(document, "Tls")) web.bTls = ReadFlag(*v, web.bTls);
    if (auto v = Child(document, "CertFile")) web.strCertFile = platform::Trim(*v);
    if (auto v = Child(document, "KeyFile")) web.strKeyFile = platform::Trim(*v);
}

void ReadAlerts(XmlDocument& document, ExtraSettings& values) {
    if (!document.FindElement("Alerts")) return;
    AlertSettings& alerts = values.alerts;
    if (auto v = Child(document, "After")) {
        const std::string text = platform::Trim(*v);
        const int seconds = platform::AtoI(text);
        // The number must print back as the same text, which rejects 30s, +30 or 030, and lie
        // between 1 and kMaxAfterSeconds.
        if (std::to_string(seconds) == text && seconds >= 1 &&
            seconds <= AlertSettings::kMaxAfterSeconds) {
            alerts.nAfterSeconds = seconds;
        }
    }
    if (auto v = Child(document, "Command")) alerts.strCommand = platform::Trim(*v);
    if (auto v = Child(document, "Webhook")) alerts.strWebhook = platform::Trim(*v);
}

int ReadNumber(const std::string& text, int fallback, int low, int high) {
    const std::string trimmed = platform::Trim(text);
    // Only digits, at most nine of them, so the value fits an int: 999999999 is the largest
    // accepted text. A minus sign is not a digit, so negative values keep the fallback.
    if (trimmed.empty() || trimmed.size() > 9 ||
        trimmed.find_first_not_of("0123456789") != std::string::npos) {
        return fallback;
    }
    const int number = platform::AtoI(trimmed);
    return number >= low && number <= high ? number : fallback;
}

void ReadRecording(XmlDocument& document, ExtraSettings& values) {
    if (!document.FindElement("Recording")) return;
    RecordingSettings& r = values.recording;
    if (auto v = Child(document, "Raw")) r.bRaw = ReadFlag(*v, r.bRaw);
    if (auto v = Child(document, "Rinex")) r.bRinex = ReadFlag(*v, r.bRinex);
    if (auto v = Child(document, "Dir")) r.strDir = platform::Trim(*v);
    if (auto v = Child(document, "Name")) r.strName = platform::Trim(*v);
    if (auto v = Child(document, "Period")) {
        const std::string p = platform::Trim(*v);
        // hour and day are the only accepted periods; anything else keeps the current one.
        if (p == "hour" || p == "day") r.strPeriod = p;
    }
    if (auto v = Child(document, "RinexPeriod")) {
        const std::string p = platform::Trim(*v);
        if (p == "hour" || p == "day") r.strRinexPeriod = p;
    }
    // KeepDays allows 0 to 36600 and KeepMB 0 to 100000000; text out of range or not numeric keeps
    // the current value.
    if (auto v = Child(document, "KeepDays")) r.nKeepDays = ReadNumber(*v, r.nKeepDays, 0, 36600);
    if (auto v = Child(document, "KeepMB")) r.nKeepMB = ReadNumber(*v, r.nKeepMB, 0, 100000000);
    if (auto v = Child(document, "Gzip")) r.bGzip = ReadFlag(*v, r.bGzip);
    if (auto v = Child(document, "Station")) r.strStation = platform::Trim(*v);
    if (auto v = Child(document, "Monument")) r.nMonument = ReadNumber(*v, r.nMonument, 0, 9);
    if (auto v = Child(document, "Receiver")) r.nReceiver = ReadNumber(*v, r.nReceiver, 0, 9);
    if (auto v = Child(document, "Country")) r.strCountry = platform::Trim(*v);
}

void WriteRecording(XmlDocument& document, const RecordingSettings& r) {
    // Unlike the Gga, correction and backup groups, Recording is always written in full.
    document.AddElement("Recording");
    document.AddChildElement("Raw", Flag(r.bRaw));
    document.AddChildElement("Rinex", Flag(r.bRinex));
    document.AddChildElement("Dir", r.strDir);
    document.AddChildElement("Name", r.strName);
    document.AddChildElement("Period", r.strPeriod);
    document.AddChildElement("RinexPeriod", r.strRinexPeriod);
    document.AddChildElement("KeepDays", std::to_string(r.nKeepDays));
    document.AddChildElement("KeepMB", std::to_string(r.nKeepMB));
    document.AddChildElement("Gzip", Flag(r.bGzip));
    document.AddChildElement("Station", r.strStation);
    document.AddChildElement("Monument", std::to_string(r.nMonument));
    document.AddChildElement("Receiver", std::to_string(r.nReceiver));
    document.AddChildElement("Country", r.strCountry);
}

LocalOutputSettings ReadLocalOutput(XmlDocument& document) {
    LocalOutputSettings local;
    if (auto v = Child(document, "Enabled")) local.bEnabled = ReadFlag(*v, local.bEnabled);
    if (auto v = Child(document, "Kind")) {
        const std::string kind = platform::Trim(*v);
        // Only the four known kinds are taken; any other keeps the default kind.
        if (kind == "ntrip" || kind == "tcp" || kind == "udp" || kind == "serial") {
            local.strKind = kind;
        }
    }
    if (auto v = Child(document, "Listen")) local.strListen = platform::Trim(*v);
    if (auto v = Child(document, "Target")) local.strTarget = platform::Trim(*v);
    if (auto v = Child(document, "Mountpoint")) local.strMountpoint = platform::Trim(*v);
    if (auto v = Child(document, "Identifier")) local.strIdentifier = platform::Trim(*v);
    if (auto v = Child(document, "Country")) local.strCountry = platform::Trim(*v);
    if (auto v = Child(document, "User")) local.strUser = *v;
    if (auto v = Child(document, "Password")) local.strPassword = UnprotectPassword(*v);
    if (auto v = Child(document, "MaxClients")) {
        const int count = platform::AtoI(*v);
        // MaxClients must lie between 1 and 10000.
        if (count >= 1 && count <= 10000) local.nMaxClients = count;
    }
    if (auto v = Child(document, "Baud")) {
        const int baud = platform::AtoI(*v);
        // Any positive baud rate is taken; there is no list of standard rates.
        if (baud > 0) local.nBaud = baud;
    }
    if (auto v = Child(document, "Tls")) local.bTls = ReadFlag(*v, local.bTls);
    if (auto v = Child(document, "CertFile")) local.strCertFile = platform::Trim(*v);
    if (auto v = Child(document, "KeyFile")) local.strKeyFile = platform::Trim(*v);
    ReadShaping(document, local.shaping);
    return local;
}

void ReadLocalOutputs(XmlDocument& document, ExtraSettings& values) {
    if (!document.FindElement("LocalOutputs") || !document.Enter()) return;
    // At most kMaxLocalOutputs are read, as with Outputs.
    while (values.localOutputs.size() < ExtraSettings::kMaxLocalOutputs &&
           document.FindElement("LocalOutput")) {
        values.localOutputs.push_back(ReadLocalOutput(document));
    }
    document.Leave();
}

// The password texts stored so far in the file at path: each output's, in order, the
// console's, and each local output's.
struct StoredPasswords {
    // The fields hold the protected or hashed text as it is stored, not the passwords themselves.
    std::vector<std::string> outputs;
    std::string web;
    std::vector<std::string> localOutputs;
};

StoredPasswords ReadStoredPasswords(const std::string& path) {
    StoredPasswords stored;
    XmlDocument document;
    // A missing or unreadable file yields empty lists, so every password is then processed with no
    // previous text.
    if (!document.Load(path) || !document.FindElement(kRoot) || !document.Enter()) return stored;
    if (document.FindElement("Outputs") && document.Enter()) {
        while (stored.outputs.size() < ExtraSettings::kMaxOutputs &&
               document.FindElement("Output")) {
            // An Output without a Password child still takes its place with empty text, which
            // keeps positions aligned with the outputs.
            stored.outputs.push_back(Child(document, "Password").value_or(std::string()));
        }
        document.Leave();
    }
    if (document.FindElement("Web")) stored.web = Child(document, "Password").value_or("");
    if (document.FindElement("LocalOutputs") && document.Enter()) {
        while (stored.localOutputs.size() < ExtraSettings::kMaxLocalOutputs &&
               document.FindElement("LocalOutput")) {
            stored.localOutputs.push_back(Child(document, "Password").value_or(std::string()));
        }
        document.Leave();
    }
    return stored;
}

bool WriteOutput(XmlDocument& document, const ExtraOutputSettings& output,
                 const std::string& previousPassword) {
    // The text stored at the same position is passed along; a failure returns false and stops the
    // whole save.
    const std::optional<std::string> password =
        ProtectPassword(output.strPassword, previousPassword);
    if (!password) return false;  // never write a password in the clear instead
    document.AddElement("Output");
    document.AddChildElement("Enabled", Flag(output.bEnabled));
    document.AddChildElement("Host", output.strHost);
    document.AddChildElement("Port", output.strPort);
    document.AddChildElement("User", output.strUser);
    document.AddChildElement("Password", *password);
    document.AddChildElement("Mountpoint", output.strMountpoint);
    document.AddChildElement("Protocol", output.strProtocol);
    document.AddChildElement("Tls", Flag(output.bTls));
    WriteShaping(document, output.shaping);
    WriteOutputCorrections(document, output, ExtraOutputSettings{});
    WriteOutputBackups(document, output);
    return true;
}

bool WriteLocalOutput(XmlDocument& document, const LocalOutputSettings& local,
                      const std::string& previousPassword) {
    const std::optional<std::string> password =
        ProtectPassword(local.strPassword, previousPassword);
    if (!password) return false;
    document.AddElement("LocalOutput");
    document.AddChildElement("Enabled", Flag(local.bEnabled));
    document.AddChildElement("Kind", local.strKind);
    document.AddChildElement("Listen", local.strListen);
    document.AddChildElement("Target", local.strTarget);
    document.AddChildElement("Mountpoint", local.strMountpoint);
    document.AddChildElement("Identifier", local.strIdentifier);
    document.AddChildElement("Country", local.strCountry);
    document.AddChildElement("User", local.strUser);
    document.AddChildElement("Password", *password);
    document.AddChildElement("MaxClients", std::to_string(local.nMaxClients));
    document.AddChildElement("Baud", std::to_string(local.nBaud));
    document.AddChildElement("Tls", Flag(local.bTls));
    document.AddChildElement("CertFile", local.strCertFile);
    document.AddChildElement("KeyFile", local.strKeyFile);
    WriteShaping(document, local.shaping);
    return true;
}

bool WriteWeb(XmlDocument& document, const WebSettings& web, const std::string& previousPassword) {
    // The console password goes through HashPassword rather than ProtectPassword.
    const std::optional<std::string> password = HashPassword(web.strPassword, previousPassword);
    if (!password) return false;  // never the password in the clear instead
    document.AddElement("Web");
    document.AddChildElement("Enabled", Flag(web.bEnabled));
    document.AddChildElement("Listen", web.strListen);
    document.AddChildElement("User", web.strUser);
    document.AddChildElement("Password", *password);
    document.AddChildElement("Tls", Flag(web.bTls));
    document.AddChildElement("CertFile", web.strCertFile);
    document.AddChildElement("KeyFile", web.strKeyFile);
    return true;
}

void WriteAlerts(XmlDocument& document, const AlertSettings& alerts) {
    document.AddElement("Alerts");
    // After is always written, even at its default.
    document.AddChildElement("After", std::to_string(alerts.nAfterSeconds));
    document.AddChildElement("Command", alerts.strCommand);
    document.AddChildElement("Webhook", alerts.strWebhook);
}

}  // namespace

ExtraLoadResult LoadExtraSettingsFile(const std::string& path, ExtraSettings& values) {
    std::error_code error;
    // Only a sure absence gives kMissing; when the check itself fails, error is set and loading is
    // still tried, ending as kUnreadable if Load fails.
    if (!std::filesystem::exists(path, error) && !error) return ExtraLoadResult::kMissing;
    XmlDocument document;
    if (!document.Load(path)) return ExtraLoadResult::kUnreadable;
    // Every group is read from inside the root element.
    if (!document.FindElement(kRoot) || !document.Enter()) return ExtraLoadResult::kUnreadable;

    // Anything the file lacks takes the default of a fresh object, not the caller's current value.
    ExtraSettings read;
    // Elements are read in the layout's order, each search going on after the last found.
    ReadInput(document, read);
    ReadMainOutput(document, read);
    // CaFile is a direct child of the root with its own text, found between MainOutput and
    // Outputs.
    if (document.FindElement("CaFile")) read.strCaFile = platform::Trim(document.Text());
    ReadOutputs(document, read);
    ReadWeb(document, read);
    ReadAlerts(document, read);
    ReadLocalOutputs(document, read);
    // The last element of the layout.
    ReadRecording(document, read);
    values = std::move(read);
    return ExtraLoadResult::kLoaded;
}

bool SaveExtraSettingsFile(const std::string& path, const ExtraSettings& values) {
    XmlDocument document;
    // If the document cannot be started, nothing is written and path is left as it was.
    if (!document.StartDocument(kDeclaration)) return false;
    document.AddElement(kRoot);
    document.SetAttribute("version", "1");
    // From here on, the groups are children of the root; each later Enter is paired with a Leave
    // so the next group lands at the right level.
    document.Enter();
    document.AddElement("Input");
    document.AddChildElement("NtripVersion", std::to_string(values.nInputNtripVersion));
    document.AddChildElement("Tls", Flag(values.bInputTls));
    WriteInputGga(document, values);
    document.AddElement("MainOutput");
    document.AddChildElement("Protocol", values.strMainProtocol);
    document.AddChildElement("Tls", Flag(values.bMainTls));
    WriteShaping(document, values.mainShaping);
    WriteOutputCorrections(document, values.mainLink, ExtraSettings::MainLinkDefaults());
    WriteOutputBackups(document, values.mainLink);
    document.AddElement("CaFile", values.strCaFile);
    document.AddElement("Outputs");
    document.Enter();
    // Unchanged passwords keep their stored text, so unchanged settings are not written.
    const StoredPasswords previous = ReadStoredPasswords(path);
    const std::vector<std::string>& stored = previous.outputs;
    // At most kMaxOutputs are written, the same limit the reader applies.
    for (std::size_t i = 0; i < values.outputs.size() && i < ExtraSettings::kMaxOutputs; ++i) {
        if (!WriteOutput(document, values.outputs[i], i < stored.size() ? stored[i] : "")) {
            // Returning here leaves the file at path untouched, because Save has not run.
            return false;
        }
    }
    document.Leave();
    if (!WriteWeb(document, values.web, previous.web)) return false;
    WriteAlerts(document, values.alerts);
    document.AddElement("LocalOutputs");
    document.Enter();
    const std::vector<std::string>& storedLocal = previous.localOutputs;
    for (std::size_t i = 0; i < values.localOutputs.size() && i < ExtraSettings::kMaxLocalOutputs;
         ++i) {
        if (!WriteLocalOutput(document, values.localOutputs[i],
                              i < storedLocal.size() ? storedLocal[i] : "")) {
            return false;
        }
    }
    document.Leave();
    // The last element of the layout.
    WriteRecording(document, values.recording);
    // Only at this point does anything reach path.
    return document.Save(path);
}

}  // namespace settings
