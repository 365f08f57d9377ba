#include "tests/faults/SequencedFrames.h"

#include <algorithm>

#include "tools/Rtcm3Frames.h"

namespace faulttest {

namespace {

constexpr unsigned kMessageType = 4094;  // reserved for proprietary use: no decoder takes it
constexpr std::size_t kHeader = 3;       // preamble and length
constexpr std::size_t kCrc = 3;
constexpr std::int64_t kSearchWindow = 20000;  // frames looked at for a piece of one

constexpr std::size_t kSeqAt = kHeader + 2;      // type and a spare nibble come first
constexpr std::size_t kIdentified = kSeqAt + 4;  // a head this long names its frame

std::string Body(std::uint32_t seq) {
    std::string body(1, '\0');  // its low nibble shares the byte with the type
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(seq >> shift));
    // Lengths vary, so that a frame boundary falls anywhere in a chunk.
    const std::size_t size = 30 + (seq * 7919u) % 960;
    for (std::size_t i = 0; body.size() < size; ++i) {
        body.push_back(static_cast<char>((seq + i * 31) & 0xFF));
    }
    return body;
}

// The frame length that a header at data[0..2] announces, or 0 when it is no frame header.
std::size_t AnnouncedSize(std::string_view data) {
    if (data.size() < kHeader || static_cast<unsigned char>(data[0]) != 0xD3) return 0;
    const std::size_t payload =
        ((static_cast<unsigned char>(data[1]) & 0x03u) << 8) | static_cast<unsigned char>(data[2]);
    return kHeader + payload + kCrc;
}

// The sequence number a frame head claims (it needs kIdentified bytes).
std::uint32_t ClaimedSeq(std::string_view head) {
    std::uint32_t seq = 0;
    for (std::size_t i = kSeqAt; i < kIdentified; ++i) {
        seq = (seq << 8) | static_cast<unsigned char>(head[i]);
    }
    return seq;
}

// The sequence number of a whole frame of this stream, byte for byte, or -1.
std::int64_t SeqOf(std::string_view frame) {
    if (frame.size() < kIdentified || !tools::IsValidRtcm3Frame(frame)) return -1;
    const std::uint32_t seq = ClaimedSeq(frame);
    return SequencedFrame(seq) == frame ? static_cast<std::int64_t>(seq) : -1;
}

// A tail names no frame; the frames dropped between two connections are few.
bool EndsSomeFrameAfter(std::string_view piece, std::int64_t afterSeq, std::int64_t beforeSeq) {
    for (std::int64_t seq = afterSeq + 1; seq < beforeSeq && seq <= afterSeq + kSearchWindow;
         ++seq) {
        const std::string frame = SequencedFrame(static_cast<std::uint32_t>(seq));
        if (frame.size() > piece.size() && frame.ends_with(piece)) return true;
    }
    return false;
}

bool StartsSomeFrameAfter(std::string_view piece, std::int64_t afterSeq) {
    if (piece.size() >= kIdentified) {
        const std::uint32_t seq = ClaimedSeq(piece);
        const std::string frame = SequencedFrame(seq);
        return seq > afterSeq && frame.size() > piece.size() && frame.starts_with(piece);
    }
    for (std::int64_t seq = afterSeq + 1; seq <= afterSeq + kSearchWindow; ++seq) {
        const std::string frame = SequencedFrame(static_cast<std::uint32_t>(seq));
        if (frame.starts_with(piece)) return true;
    }
    return false;
}

}  // namespace

std::string SequencedFrame(std::uint32_t seq) {
    return tools::MakeRtcm3Frame(kMessageType, Body(seq));
}

SessionVerdict CheckSession(std::string_view data, std::int64_t afterSeq) {
    SessionVerdict verdict;
    // The first whole frame: the earliest offset where a frame of this stream begins.
    std::size_t start = 0;
    for (; start < data.size(); ++start) {
        const std::size_t size = AnnouncedSize(data.substr(start));
        if (size != 0 && size <= data.size() - start && SeqOf(data.substr(start, size)) >= 0) break;
    }
    std::int64_t last = afterSeq;
    std::size_t at = start;
    while (at < data.size()) {
        const std::size_t size = AnnouncedSize(data.substr(at));
        if (size == 0 || size > data.size() - at) break;  // the tail is checked below
        const std::int64_t seq = SeqOf(data.substr(at, size));
        if (seq < 0) {
            verdict.problem = "a corrupted frame at byte " + std::to_string(at);
            return verdict;
        }
        if (seq <= last) {
            verdict.problem = "frame " + std::to_string(seq) + " after frame " +
                              std::to_string(last) + " (doubled or out of order)";
            return verdict;
        }
        verdict.frames.push_back(static_cast<std::uint32_t>(seq));
        last = seq;
        at += size;
    }
    if (start > 0) {
        const std::int64_t before =
            verdict.frames.empty() ? afterSeq + kSearchWindow + 1 : verdict.frames.front();
        if (!EndsSomeFrameAfter(data.substr(0, start), afterSeq, before)) {
            verdict.problem = std::to_string(start) + " leading bytes that end no frame";
            return verdict;
        }
    }
    if (at < data.size() && !StartsSomeFrameAfter(data.substr(at), last)) {
        verdict.problem = "trailing bytes at " + std::to_string(at) + " that begin no frame";
    }
    return verdict;
}

std::string CheckSessions(const std::vector<std::string>& sessions, std::size_t* frames) {
    std::int64_t last = -1;
    std::size_t total = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const SessionVerdict verdict = CheckSession(sessions[i], last);
        if (!verdict.problem.empty()) {
            return "connection " + std::to_string(i) + ": " + verdict.problem;
        }
        if (!verdict.frames.empty()) last = verdict.frames.back();
        total += verdict.frames.size();
    }
    if (frames) *frames = total;
    return {};
}

}  // namespace faulttest
