#pragma once
// The long names RINEX 3 gives its files: SSSSMRCCC_S_YYYYDDDHHMM_PPP_FFU_MO.rnx, here for
// observation files made from a stream ('S') of one station. Pure.
#include <cstdint>
#include <optional>
#include <string>

namespace recording {

struct RinexStationName {
    std::string station = "BASE";  // four characters
    int monument = 0;              // 0..9
    int receiver = 0;              // 0..9
    std::string country = "XXX";   // ISO 3166 three-letter code
};

// The nine-character site part, upper case, padded with '0' (station) or 'X' (country).
std::string RinexSiteName(const RinexStationName& name);

// `startGpsMs`: the file's nominal start; `hourly`: 01H, else 01D; `intervalMs`: the
// epochs' interval (none: 00U). `type`: "MO" observations, "MN" navigation.
std::string RinexLongName(const RinexStationName& name, std::int64_t startGpsMs, bool hourly,
                          std::optional<std::int64_t> intervalMs, const std::string& type);

}  // namespace recording
