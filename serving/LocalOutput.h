#pragma once
// LocalOutput: one output that serves the station's stream to users nearby (the built-in
// caster, the TCP server, UDP, a serial radio). The dialog hands every chunk to each; none
// may hold back the input or another output, so Send never waits. Every call comes from
// the thread whose loop was current at Start.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace serving {

using Clock = std::chrono::steady_clock;

class LocalOutput {
  public:
    // One line for the service's log and the window's list ("local NAME: ...").
    using TextSink = std::function<void(const std::string&)>;

    virtual ~LocalOutput() = default;

    // Starts listening or opens the target; false with a line when it cannot.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Send(std::span<const std::uint8_t> chunk, Clock::time_point now) = 0;
    // Once a second: time limits, and the summaries said once a minute.
    virtual void OnTick(Clock::time_point now) = 0;
    virtual std::size_t ClientCount() const = 0;

    void SetTextSink(TextSink sink) { m_sink = std::move(sink); }

  protected:
    void Say(const std::string& line) const {
        if (m_sink) m_sink(line);
    }

  private:
    TextSink m_sink;
};

}  // namespace serving
