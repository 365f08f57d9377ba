#pragma once
// Values of Stelvane.cfg that the program cannot use as they stand: a port that is no port,
// an input mode that does not exist. The program goes on with them as it always has; these
// only name them to the user. Pure functions, any thread.
#include <map>
#include <string>
#include <vector>

#include "settings/StelvaneSettings.h"
#include "settings/UnusableValue.h"

namespace settings {

// The elements found in the file with their texts as read (passwords left out).
using StoredTexts = std::map<std::string, std::string>;

// The unusable values among those the file holds, in the file's order. A value the input
// mode does not use (the baud rate of a TCP input) is not judged.
std::vector<UnusableValue> FindUnusableValues(const StelvaneSettings& values,
                                              const StoredTexts& stored);

// The checks behind them, for other editors of the same values (trimmed texts).
// A whole number from 1 to 65535; leading zeros allowed, as the file reader allows them.
bool IsPortText(const std::string& text);
// A whole positive number.
bool IsBaudRateText(const std::string& text);

// One line for the user: "Stelvane.cfg: Output_Server_Port 99999 is not a port (1–65535)".
std::string DescribeUnusableValue(const std::string& fileName, const UnusableValue& value);

}  // namespace settings
