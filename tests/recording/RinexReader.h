#pragma once
// A minimal reader of RINEX 3 observation files for the tests: the header fields the
// tests compare and every observation value by epoch, satellite and type. Written from the
// format's description, to read our files and those of RTKLIB's convbin alike.
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace rinextest {

struct ObservationFile {
    std::map<char, std::vector<std::string>> types;  // per system letter
    std::vector<double> position;                    // APPROX POSITION XYZ
    std::vector<double> antennaDelta;                // ANTENNA: DELTA H/E/N
    std::string antennaType, antennaNumber;
    std::string receiverNumber, receiverType, receiverVersion;
    std::string markerName;
    std::string firstObs, lastObs;  // the fields as written, trimmed
    // Epoch ("2026 12 16 08 00 00.000"), satellite ("G05"), type ("C1C") to value.
    std::map<std::tuple<std::string, std::string, std::string>, double> values;
    std::vector<std::string> epochs;
    bool valid = false;
};

ObservationFile ReadObservationFile(const std::string& text);

}  // namespace rinextest
