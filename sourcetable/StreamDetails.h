#pragma once
// One STR record of a source table: a mount point's stream. All fields are text; the coded
// columns (carrier, NMEA, solution, authentication, fee) hold their display texts.
#include <optional>
#include <string>
#include <string_view>

struct StreamDetails {
    std::string Mountpoint;
    std::string Identifier;
    std::string Format;
    std::string FormatDetails;
    std::string Carrier;
    std::string NavSystem;
    std::string Network;
    std::string Country;
    std::string Latitude;
    std::string Longitude;
    std::string Nmea;
    std::string Solution;
    std::string Generator;
    std::string ComprEncryp;
    std::string Authentication;
    std::string Fee;
    std::string Bitrate;
    std::string Misc;

    // The record of an STR line, or nothing when the line is shorter than 4 bytes or its
    // mount-point column is empty. Missing columns give empty fields (or code 0's text).
    static std::optional<StreamDetails> FromLine(std::string_view line);
};
