#pragma once
// MSM5, MSM6 or MSM7 rewritten as the MSM4 of the same system, satellites, signals and
// epoch: pseudoranges, phase ranges, lock times, half-cycle flags and CNR at MSM4's
// resolution; the rates and the extended satellite information are left out. A range the
// source marks invalid stays invalid, and one that rounds to a value outside MSM4's field
// is marked invalid. Nothing is allocated.
#include <cstddef>
#include <optional>
#include <span>

#include "rtcm/FrameWriter.h"
#include "rtcm/MsmObservations.h"

namespace rtcm {

// Writes the MSM4 frame of an MSM5/6/7 payload into `frame`, with `stationId` in place of
// the message's own when given; returns the frame's size, 0 for another message or a
// damaged one.
std::size_t WriteMsm4(std::span<const std::uint8_t> payload, std::optional<int> stationId,
                      FrameBuffer& frame);

// The same from observables already decoded from `payload`.
std::size_t WriteMsm4(const MsmObservations& msm, std::span<const std::uint8_t> payload,
                      std::optional<int> stationId, FrameBuffer& frame);

}  // namespace rtcm
