#pragma once
// A value of Stelvane.cfg that the program cannot use as it stands, and why.
#include <string>

namespace settings {

enum class ValueProblem {
    kNotAPort,         // not a whole number from 1 to 65535
    kNotAnInputMode,   // CommType outside 0-3
    kNotABaudRate,     // not a whole positive number
    kNoCasterAddress,  // the caster's address is empty while its mount point is set
};

struct UnusableValue {
    std::string element;
    std::string value;  // as the file has it
    ValueProblem problem;

    friend bool operator==(const UnusableValue&, const UnusableValue&) = default;
};

}  // namespace settings
