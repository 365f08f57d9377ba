#pragma once
// The line stelvaned prints for each recording file closed: its path, bytes and epochs.
#include <string>

#include "recording/FileWriter.h"

namespace service {

std::string RecordingClosedLine(const recording::ClosedFile& file);

}  // namespace service
