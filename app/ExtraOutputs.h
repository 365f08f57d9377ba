#pragma once
// The extra outputs of the main dialog: one ExtraUplink per enabled output of
// StelvaneExtra.cfg, each fed every chunk the main output is given (shaped as the output's
// <Shaping> says, if it says anything). An output whose settings
// did not change keeps its uplink across runs, so a refusal's wait outlives a restart.
// Window thread only.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/OutputShaping.h"
#include "settings/ExtraSettings.h"
#include "uplink/ExtraUplink.h"
#include "uplink/UplinkProtocol.h"

namespace app {

class ExtraOutputs {
  public:
    static constexpr std::size_t kSlots = settings::ExtraSettings::kMaxOutputs;
    using TextSink = std::function<void(const uplink::ExtraUplink& output, const std::string&)>;

    explicit ExtraOutputs(platform::EventLoop& loop) : m_loop(loop) {}

    // Tests shorten the limits and drive the clock; set before Configure.
    UplinkTimeouts m_timeouts;
    uplink::ExtraUplink::Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    // When the input last delivered a valid RTCM 3 frame, for the outputs that wait for
    // corrections (WaitForRtcm, IdleLogout); set before Configure.
    std::function<std::optional<std::chrono::steady_clock::time_point>()> m_lastFrame;

    // Every status text of every output, with the output it came from.
    void SetTextSink(TextSink sink) { m_sink = std::move(sink); }

    // Takes the outputs of the settings (slot i is output i) and the CA file of those with
    // TLS; between runs only. A slot that is disabled or has no host gets no uplink.
    void Configure(const std::vector<settings::ExtraOutputSettings>& outputs,
                   const std::string& caFile = {});

    void Start();
    void Stop();
    void Send(const BYTE* data, std::size_t length);
    void OnTick();  // once a second

    // Whether any slot has an uplink, that is whether OnTick has anything to do.
    bool Empty() const;
    // The uplink of a slot, or null.
    const uplink::ExtraUplink* At(std::size_t slot) const;
    // An output is refused or cannot reach its caster.
    bool AnyInTrouble() const;

  private:
    platform::EventLoop& m_loop;
    TextSink m_sink;
    std::array<settings::ExtraOutputSettings, kSlots> m_configured{};
    std::string m_caFile;
    std::array<std::unique_ptr<uplink::ExtraUplink>, kSlots> m_uplinks{};
    std::array<OutputShaping, kSlots> m_shaping{};
};

// The uplink's address, login and TLS of a stored output (the port as a number).
ServerInfo ServerInfoOf(const settings::ExtraOutputSettings& output,
                        const std::string& caFile = {});
uplink::UploadProtocol ProtocolOf(const settings::ExtraOutputSettings& output);
// The main output's login of the stored name (auto, ntrip1, ntrip2); anything else is auto.
uplink::MainProtocol MainProtocolOf(const std::string& stored);

}  // namespace app
