#include "service/RecordingLines.h"

namespace service {

std::string RecordingClosedLine(const recording::ClosedFile& file) {
    // A navigation file counts its ephemeris records where the others count epochs.
    const bool navigation = file.path.filename().string().find("_MN.rnx") != std::string::npos;
    std::string line = "closed " + file.path.string() + ", " + std::to_string(file.bytes) +
                       " bytes, " + std::to_string(file.epochs) +
                       (navigation ? " ephemerides" : " epochs");
    // Left open by a run that ended without closing it; its epochs were not counted.
    if (file.recovered) line += " (left open by an earlier run)";
    return line;
}

}  // namespace service
