#pragma once
// The observables of an MSM4, MSM5, MSM6 or MSM7, each at the finest resolution any of
// them carries, so that one form serves every kind. Fixed size, nothing allocated.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtcm/BitReader.h"
#include "rtcm/Messages.h"

namespace rtcm {

struct MsmObservations {
    static constexpr std::int32_t kInvalid = INT32_MIN;  // a fine range the message marks invalid
    static constexpr int kRoughInvalid = 0xFF;           // a rough range the message marks invalid

    ObservationHeader header;
    // Bits of the payload from the message number to the end of the cell mask.
    std::size_t headerBits = 0;
    int kind = 0;  // 4..7
    // Per satellite, in the order of the satellite mask.
    std::array<std::uint8_t, 64> roughMs{};    // whole milliseconds, kRoughInvalid: invalid
    std::array<std::uint16_t, 64> roughSub{};  // 2^-10 ms
    // Per cell, in the order of the cell mask.
    std::array<std::int32_t, 64> finePseudorange{};  // 2^-29 ms
    std::array<std::int32_t, 64> finePhase{};        // 2^-31 ms
    std::array<std::uint32_t, 64> lockMs{};          // the least time the lock has lasted
    std::array<bool, 64> halfCycle{};
    std::array<std::uint16_t, 64> cnr{};  // 2^-4 dB-Hz, 0 not computed
};

// Decodes an MSM4..7 payload; none for other kinds, or a payload too short for its cells.
std::optional<MsmObservations> DecodeMsmObservations(std::span<const std::uint8_t> payload);
// The same into `msm`, which a caller keeps from frame to frame (it is over a kilobyte);
// false as above, `msm` then undefined.
bool DecodeMsmObservations(std::span<const std::uint8_t> payload, MsmObservations& msm);

// Reads an MSM4..7's header (`headerBits` and `kind` as in MsmObservations) and leaves
// `bits`, which reads `payload` from its start, at the satellite data; false for other
// messages or more cells than the cell mask can hold.
bool ReadMsmHeader(std::span<const std::uint8_t> payload, BitReader& bits,
                   ObservationHeader& header, std::size_t& headerBits, int& kind);

// The lock time indicators: the 4-bit one of MSM4 and MSM5 and the 10-bit one of MSM6 and
// MSM7, to and from the least lock time in milliseconds they stand for.
std::uint32_t LockTimeOf4Bit(unsigned indicator);
unsigned LockIndicator4Bit(std::uint32_t milliseconds);
std::uint32_t LockTimeOf10Bit(unsigned indicator);

}  // namespace rtcm
