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
#include <utility>

namespace serving {

using Clock = std::chrono::steady_clock;

class LocalOutput {
  public:
    // One line about the output for the service's log ("client 192.0.2.7:51234 connected");
    // the receiver names the output.
    using TextSink = std::function<void(const std::string&)>;

    explicit LocalOutput(std::string name) : m_name(std::move(name)) {}

    virtual ~LocalOutput() = default;

    // Starts listening or opens the target; false with a line when it cannot.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Send(std::span<const std::uint8_t> chunk, Clock::time_point now) = 0;
    // Once a second: time limits, and the summaries said once a minute.
    virtual void OnTick(Clock::time_point now) = 0;
    virtual std::size_t ClientCount() const = 0;

    const std::string& Name() const { return m_name; }
    void SetTextSink(TextSink sink) { m_sink = std::move(sink); }

  protected:
    void Say(const std::string& line) const {
        if (m_sink) m_sink(line);
    }

  private:
    std::string m_name;
    TextSink m_sink;
};

}  // namespace serving
