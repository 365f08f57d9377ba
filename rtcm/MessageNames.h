#pragma once
// What a message number carries, in a few words, such as "GPS MSM7".
#include <string>

namespace rtcm {

// The name without the number; empty for a number this program does not know.
std::string MessageName(int messageNumber);

// "1077 GPS MSM7", or the number alone when it has no name.
std::string MessageLabel(int messageNumber);

}  // namespace rtcm
