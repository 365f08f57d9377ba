#pragma once
// LocalOutputs: the enabled local outputs of StelvaneExtra.cfg, run beside the casters. Each
// is handed every chunk the main output is given (shaped for it when it has shaping, else
// as it came) and never holds back the input. With none enabled nothing listens. Home
// thread: the dialog's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OutputShaping.h"
#include "common/WindowMessages.h"
#include "rtcm/ByteRateHistory.h"
#include "serving/LocalOutput.h"
#include "serving/StreamEntry.h"
#include "settings/ExtraSettings.h"

namespace app {

// The main dialog's one-second tick of the local outputs (outside the ranges of the other
// dialogs' timers).
inline constexpr WPARAM IDT_LOCAL_OUTPUTS = 1150;

// The output's name in its lines: "BASE@0.0.0.0:2102" for a caster (its mount point
// defaults to the main output's), the address for a TCP server, "udp@…" or "serial@…".
std::string LocalOutputName(const settings::LocalOutputSettings& local,
                            const std::string& mainMountpoint);

class LocalOutputs {
  public:
    // A line of one output, with its name ("BASE@0.0.0.0:2102").
    using TextSink = std::function<void(const std::string& name, const std::string& text)>;

    void SetTextSink(TextSink sink) { m_sink = std::move(sink); }
    // What the decoded stream says of itself now, for the caster's source table.
    using FactsSource = std::function<serving::StreamFacts()>;

    // Replaces the outputs by the enabled ones of the settings and starts them; the caster's
    // mount point defaults to the main output's.
    void Start(const std::vector<settings::LocalOutputSettings>& outputs,
               const std::string& mainMountpoint, FactsSource facts);
    void Stop();
    void Send(const std::uint8_t* data, std::size_t length);
    void OnTick();  // once a second
    bool Empty() const { return m_outputs.empty(); }
    // Each running output's name and client count, in the settings' order.
    std::vector<std::pair<std::string, std::size_t>> ClientCounts() const;

  private:
    struct Running {
        rtcm::ShapingOptions shapingOptions;
        OutputShaping shaping;            // a pass-through unless the output is shaped
        rtcm::ByteRateHistory sentBytes;  // what a shaped output sends, for its bit rate
        // Last, so that it goes first: its source table reads the members above.
        std::unique_ptr<serving::LocalOutput> output;
    };
    // Starts the output with its shaping and keeps it, also when it cannot start.
    void Add(std::unique_ptr<serving::LocalOutput> output, const rtcm::ShapingOptions& shaping);
    void Add(std::unique_ptr<Running> running, const rtcm::ShapingOptions& shaping);

    std::vector<std::unique_ptr<Running>> m_outputs;
    TextSink m_sink;
};

}  // namespace app
