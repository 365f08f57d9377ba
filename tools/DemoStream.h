#pragma once
// The demo source's stream: what a base station of four systems sends each second.
// MSM7 for GPS, GLONASS, Galileo and BeiDou every second; the station's position (1006),
// its antenna and receiver (1033) and the GLONASS biases (1230) every ten seconds.
#include <chrono>
#include <string>

namespace tools {

// The frames of one second. `now` sets the epoch times the MSM carry; `second` counts the
// seconds the source has sent, and picks the ten-second messages.
std::string MakeDemoStationSecond(std::chrono::system_clock::time_point now, long second);

}  // namespace tools
