#pragma once
// Shaper: one output's version of the stream, frame by frame. It takes the chunks the input
// delivers and appends to the caller's buffer what the output sends: the frames the options
// keep, rewritten as they ask, with the station's position and descriptors put in on their
// schedule, and the bytes between frames unless those are left out. A frame cut across
// chunks is held (in a fixed buffer) until it is whole and then sent whole; nothing else is
// held beyond the chunk it arrived in, save bytes that may still begin a frame. Frames that
// need no change are copied as they came. No I/O; nothing is allocated after construction
// except by the caller's buffer. Not thread-safe: one thread feeds it.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rtcm/FrameWriter.h"
#include "rtcm/MessageRate.h"
#include "rtcm/Messages.h"
#include "rtcm/ShapingOptions.h"

namespace rtcm {

class Shaper {
  public:
    explicit Shaper(const ShapingOptions& options);

    // Shapes one chunk that arrived at `now` and appends the result to `out`.
    void Shape(std::span<const std::uint8_t> chunk, TimePoint now, std::string& out);
    // Forgets a partial frame, the stream's station ID and the schedule (a new connection).
    void Reset();

    // The stream's own station ID as last seen, before any rewriting.
    std::optional<int> StreamStationId() const { return m_streamId; }
    // Bytes held back because they may begin a frame that has not fully arrived.
    std::size_t PendingBytes() const { return m_pendingSize; }

  private:
    enum class Verdict { kIncomplete, kFrame, kReject };

    // Shapes `bytes` and returns how many were settled; the rest may begin a frame.
    std::size_t Scan(std::span<const std::uint8_t> bytes, std::string& out);
    static Verdict TryFrame(std::span<const std::uint8_t> bytes, std::size_t& size);
    enum class Fate { kPass, kDrop, kRewritten };
    // What becomes of a valid frame; kRewritten leaves its replacement in m_frame.
    Fate Judge(std::span<const std::uint8_t> frame, std::size_t& rewrittenSize);
    void Inject(TimePoint now, std::string& out);
    // Whether a message sent every `seconds` is due, and if so moves its schedule on.
    static bool Due(std::optional<TimePoint>& next, TimePoint now, int seconds);
    void Append(std::size_t frameSize, std::string& out);

    ShapingOptions m_options;
    std::bitset<4096> m_wanted;
    StationDescriptors m_descriptors;  // built once: writing them allocates nothing
    std::optional<int> m_streamId;
    std::optional<TimePoint> m_nextPosition;
    std::optional<TimePoint> m_nextDescriptors;
    FrameBuffer m_frame{};
    std::array<std::uint8_t, kMaxFrame> m_pending{};
    std::size_t m_pendingSize = 0;
};

}  // namespace rtcm
