#include "service/WebConsoleHost.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "app/StelvaneDlg.h"
#include "service/Supervisor.h"
#include "settings/PasswordHash.h"
#include "web/ListenAddress.h"
#include "web/WebConsole.h"
#include "web/server/HttpServer.h"

namespace service {

struct WebConsoleHost::Bridge {
    explicit Bridge(platform::EventLoop& loop) : loop(loop) {}

    platform::EventLoop& loop;
    std::mutex mutex;
    std::condition_variable answered;
    // Set on the window thread when the host goes: work queued for it is dropped there, and
    // requests waiting on the server's thread are released at once.
    bool closing = false;
};

namespace {

using Bridge = WebConsoleHost::Bridge;

// Runs work on the window thread and waits for its result, at most bound. Empty when the
// time ran out or the host is closing; work then runs late or not at all, and its result
// is dropped. work runs only while the host exists.
template <class T>
std::optional<T> AskWindowThread(const std::shared_ptr<Bridge>& bridge,
                                 std::chrono::milliseconds bound, std::function<T()> work) {
    auto result = std::make_shared<std::optional<T>>();
    {
        std::lock_guard lock(bridge->mutex);
        if (bridge->closing) return std::nullopt;
    }
    bridge->loop.Post([bridge, result, work = std::move(work)] {
        {
            // closing is written on this thread: once it is read false here, the host stays
            // until work has returned.
            std::lock_guard lock(bridge->mutex);
            if (bridge->closing) return;
        }
        T value = work();
        {
            std::lock_guard lock(bridge->mutex);
            *result = std::move(value);
        }
        bridge->answered.notify_all();
    });
    std::unique_lock lock(bridge->mutex);
    bridge->answered.wait_for(lock, bound, [&] { return result->has_value() || bridge->closing; });
    if (!result->has_value()) return std::nullopt;
    return std::move(*result);
}

// Which file does not hold what the dialog now holds: its save failed (and was reported as
// a warning); empty when both do.
std::string UnsavedFile(const app::CStelvaneDlg& dlg) {
    settings::StelvaneSettings station;
    if (!settings::LoadSettingsFile(dlg.m_strAppDir + "/" + settings::kSettingsFileName, station) ||
        station != dlg.SettingsFromMembers()) {
        return settings::kSettingsFileName;
    }
    settings::ExtraSettings extra;
    if (settings::LoadExtraSettingsFile(dlg.m_strAppDir + "/" + settings::kExtraSettingsFileName,
                                        extra) != settings::ExtraLoadResult::kLoaded ||
        extra != dlg.m_extraSettings) {
        return settings::kExtraSettingsFileName;
    }
    return {};
}

std::string UrlOf(const web::ListenAddress& address, std::uint16_t port, bool tls) {
    const std::string host = address.ipv6 ? "[" + address.address + "]" : address.address;
    return (tls ? "https://" : "http://") + host + ":" + std::to_string(port) + "/";
}

// A relative CertFile or KeyFile is taken in the folder of the settings files.
std::string InAppDir(const app::CStelvaneDlg& dlg, const std::string& path) {
    return path.starts_with('/') ? path : dlg.m_strAppDir + "/" + path;
}

}  // namespace

std::unique_ptr<WebConsoleHost> WebConsoleHost::Open(app::CStelvaneDlg& dlg,
                                                     ConsoleReporter& reporter,
                                                     Supervisor& supervisor,
                                                     const std::string& listen) {
    settings::WebSettings& web = dlg.m_extraSettings.web;
    if (listen.empty() && !web.bEnabled) return nullptr;
    // The file must not keep a password in the clear, and the console checks against a hash.
    if (!web.strPassword.empty() && !settings::IsPasswordHash(web.strPassword)) {
        dlg.SaveExtraSettings();
    }
    const std::string where = listen.empty() ? web.strListen : listen;
    if (const std::string refusal = web::ListenRefusal(where, !web.strPassword.empty());
        !refusal.empty()) {
        reporter.Warn(refusal);
        return nullptr;
    }
    std::unique_ptr<web::TlsFiles> tls;
    if (web.bTls) {
        if (web.strCertFile.empty() || web.strKeyFile.empty()) {
            reporter.Warn("web console off: <Tls> is 1 but <CertFile> or <KeyFile> is empty");
            return nullptr;
        }
        tls = std::make_unique<web::TlsFiles>();
        std::vector<std::string> warnings;
        const std::string problem = web::ReadTlsFiles(
            InAppDir(dlg, web.strCertFile), InAppDir(dlg, web.strKeyFile), *tls, warnings);
        for (const std::string& warning : warnings) reporter.Warn(warning);
        if (!problem.empty()) {
            reporter.Warn(problem);
            return nullptr;
        }
    }
    const web::ListenAddress address = *web::ParseListenAddress(where);

    std::unique_ptr<WebConsoleHost> host(new WebConsoleHost(dlg, reporter, supervisor));
    web::ConsoleOptions options;
    options.user = web.strUser;
    options.passwordHash = web.strPassword;
    options.tls = tls != nullptr;  // the session cookie is then Secure
    options.openMetrics = address.IsLoopback();
    WebConsoleHost* self = host.get();
    options.applySettings = [self](const settings::StelvaneSettings& values,
                                   const settings::ExtraSettings& extra) -> std::string {
        const auto result = AskWindowThread<std::string>(
            self->m_bridge, kApplyBound,
            [self, values, extra] { return self->ApplySettings(values, extra); });
        if (result) return *result;
        return self->Closing() ? "the station is closing; nothing was changed"
                               : "the station did not answer in time; the settings may "
                                 "still be applied";
    };
    host->m_console = std::make_unique<web::WebConsole>(std::move(options));
    host->m_server = std::make_unique<web::HttpServer>([self](const web::Request& request) {
        const bool withStream = request.path == "/api/stream";
        const auto status = AskWindowThread<web::StatusSnapshot>(
            self->m_bridge, kReadBound,
            [self, withStream] { return self->m_reader.Read(withStream); });
        if (!status) return web::TextResponse(503, self->Closing() ? "closing" : "busy");
        return self->m_console->Answer(request, *status);
    });
    if (const std::string problem = host->m_server->Start(address, tls.get()); !problem.empty()) {
        reporter.Warn(problem);
        return nullptr;
    }
    reporter.Report("web", "console on " + UrlOf(address, host->m_server->Port(), tls != nullptr));
    return host;
}

WebConsoleHost::WebConsoleHost(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                               Supervisor& supervisor)
    : m_dlg(dlg),
      m_reporter(reporter),
      m_supervisor(supervisor),
      m_reader(dlg, reporter, supervisor),
      m_bridge(std::make_shared<Bridge>(dlg.Loop())) {
    // What the reader keeps beyond the dialog changes only with these messages; none of them
    // comes with each chunk of the stream.
    for (UINT msg : {WM_UPLINK_STATUS, WM_TIMER}) {
        m_taps.push_back(std::make_unique<MessageTap>(dlg, msg, [this] { m_reader.Observe(); }));
    }
}

WebConsoleHost::~WebConsoleHost() {
    Close();
    // Joins the server's thread: no request reaches this host after this line.
    if (m_server) m_server->Stop();
}

void WebConsoleHost::Close() {
    {
        std::lock_guard lock(m_bridge->mutex);
        m_bridge->closing = true;
    }
    m_bridge->answered.notify_all();
    while (!m_taps.empty()) m_taps.pop_back();
}

bool WebConsoleHost::Closing() const {
    std::lock_guard lock(m_bridge->mutex);
    return m_bridge->closing;
}

std::string WebConsoleHost::ApplySettings(const settings::StelvaneSettings& values,
                                          const settings::ExtraSettings& extra) {
    m_reporter.Report("web", "new settings from the console: stopping, saving, starting again");
    m_supervisor.StartAgainAfter([&] {
        // As the window: settings change between runs only.
        if (m_dlg.m_bUplinkEnabled || m_dlg.m_bInputRunning) m_dlg.OnStop();
        m_dlg.TakeSettings(values, extra);
    });
    const std::string unsaved = UnsavedFile(m_dlg);
    if (unsaved.empty()) return {};
    return "the new settings run, but " + unsaved + " could not be saved";
}

}  // namespace service
