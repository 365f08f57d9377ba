#pragma once
// One CAS record of a source table: a caster. All fields are text; the NMEA column holds
// its display text, not the code.
#include <optional>
#include <string>
#include <string_view>

struct CasterDetails {
    std::string Host;
    std::string Port;
    std::string Identifier;
    std::string Operator;
    std::string Nmea;
    std::string Country;
    std::string Latitude;
    std::string Longitude;
    std::string FallbackHost;
    std::string FallbackPort;
    std::string Misc;

    // The record of a CAS line, or nothing when the line is shorter than 4 bytes or its host
    // or port column is empty.
    static std::optional<CasterDetails> FromLine(std::string_view line);
};
