/*
 * Parses RINEX 3 observation text in two stages over one stream. Header lines are matched by their
 * label in columns 60 to 79 until END OF HEADER. The body is then read as epoch lines and
 * satellite lines, and each value is stored under epoch, satellite and the type at its position in
 * that system's list. A missing END OF HEADER, or an epoch line that does not scan, leaves valid
 * false.
 */
#include "tests/recording/RinexReader.h"

#include <cstdio>
#include <sstream>

namespace rinextest {

namespace {

// Strips spaces only, not tabs, so "  G05 " gives "G05"; an all-space string gives an empty one.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Gives an empty string when the line ends before `from`, so short lines never throw.
std::string Cols(const std::string& line, std::size_t from, std::size_t count) {
    return from < line.size() ? line.substr(from, count) : std::string();
}

// Stops at the first token that is not a number, so any trailing text is ignored.
std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

}  // namespace

ObservationFile ReadObservationFile(const std::string& text) {
    ObservationFile file;
    std::istringstream in(text);
    std::string line;
    // Holds the system letter of the last OBS TYPES line that named one; continuation lines have a
    // space in column 0 and add to that letter.
    char continuing = 0;
    while (std::getline(in, line)) {
        const std::string label = Trim(Cols(line, 60, 20));
        const std::string content = Cols(line, 0, 60);
        if (label == "END OF HEADER") {
            file.valid = true;
            break;
        }
        if (label == "SYS / # / OBS TYPES") {
            if (line[0] != ' ') continuing = line[0];
            std::istringstream types(Cols(content, 7, 53));
            for (std::string t; types >> t;) file.types[continuing].push_back(t);
        } else if (label == "APPROX POSITION XYZ") {
            file.position = Numbers(content);
        } else if (label == "ANTENNA: DELTA H/E/N") {
            file.antennaDelta = Numbers(content);
        } else if (label == "ANT # / TYPE") {
            file.antennaNumber = Trim(Cols(content, 0, 20));
            file.antennaType = Trim(Cols(content, 20, 20));
        } else if (label == "REC # / TYPE / VERS") {
            file.receiverNumber = Trim(Cols(content, 0, 20));
            file.receiverType = Trim(Cols(content, 20, 20));
            file.receiverVersion = Trim(Cols(content, 40, 20));
        } else if (label == "MARKER NAME") {
            file.markerName = Trim(content);
        } else if (label == "TIME OF FIRST OBS") {
            file.firstObs = Trim(Cols(content, 0, 43));
        } else if (label == "TIME OF LAST OBS") {
            file.lastObs = Trim(Cols(content, 0, 43));
        }
    }
    if (!file.valid) return file;
    std::string epoch;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '>') {
            int y, mo, d, h, mi, n, flag;
            double s;
            if (std::sscanf(line.c_str(), "> %d %d %d %d %d %lf %d %d", &y, &mo, &d, &h, &mi, &s,
                            &flag, &n) != 8) {
                file.valid = false;
                return file;
            }
            char key[64];
            // Normalises the epoch, so "> 2026 12 16  8  0  0.0000000  0 12" becomes the key "2026
            // 12 16 08 00 00.000".
            std::snprintf(key, sizeof key, "%04d %02d %02d %02d %02d %06.3f", y, mo, d, h, mi, s);
            epoch = key;
            file.epochs.push_back(epoch);
            continue;
        }
        const std::string sat = line.substr(0, 3);
        // operator[] adds an empty list for a system with no OBS TYPES line, so its satellites
        // store nothing.
        const auto& types = file.types[sat[0]];
        for (std::size_t i = 0; i < types.size(); ++i) {
            // Each type takes 16 columns after the satellite: a 14-column value, then two flag
            // columns that are skipped. For i = 2 the value is at columns 35 to 48.
            const std::string field = Trim(Cols(line, 3 + i * 16, 14));
            if (field.empty()) continue;
            file.values[{epoch, sat, types[i]}] = std::stod(field);
        }
    }
    return file;
}

}  // namespace rinextest
