#pragma once
// The known stream of the fault tests: RTCM 3 frames, each carrying its sequence number, so
// that what a caster received can be checked against what the input was given. Pure; any
// thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faulttest {

// Frame number seq (0, 1, 2, ...): a valid frame of 40 to 1000 bytes whose first payload
// bytes after the message type hold seq.
std::string SequencedFrame(std::uint32_t seq);

// What one caster connection delivered, checked against the sequenced frames.
struct SessionVerdict {
    std::vector<std::uint32_t> frames;  // sequence numbers of the whole frames, in order
    std::string problem;                // empty when the data are sound
};

// Sound data of one connection: whole frames in increasing order (gaps allowed), optionally
// preceded by the tail of a frame older than the first whole one (the connection came up
// in the middle of a chunk) and followed by the head of a frame newer than the last one
// (the connection went down in the middle of one). Anything else is a corrupted, doubled,
// reordered or foreign byte. afterSeq: every frame must be newer than this one (the last
// frame of earlier connections), or -1.
SessionVerdict CheckSession(std::string_view data, std::int64_t afterSeq);

// Checks the connections in order, each against the frames of those before it; the first
// problem found, or an empty text. frames receives how many whole frames came in all.
std::string CheckSessions(const std::vector<std::string>& sessions, std::size_t* frames = nullptr);

}  // namespace faulttest
