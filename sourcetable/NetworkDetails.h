#pragma once
// One NET record of a source table: a network. All fields are text; the authentication and
// fee columns hold their display texts.
#include <optional>
#include <string>
#include <string_view>

struct NetworkDetails {
    std::string Identifier;
    std::string Operator;
    std::string Authentication;
    std::string Fee;
    std::string WebNet;
    std::string WebStr;
    std::string WebReg;
    std::string Misc;

    // The record of a NET line, or nothing when the line is shorter than 4 bytes or its
    // identifier column is empty.
    static std::optional<NetworkDetails> FromLine(std::string_view line);
};
