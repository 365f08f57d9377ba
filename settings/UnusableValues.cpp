/*
 * Checks the settings texts as read against what the chosen input mode uses, collects the values
 * the program cannot use, and turns each into one translated line for the user. FindUnusableValues
 * decides what to judge from the parsed settings (nCommType, caster address and mount point), but
 * judges the stored texts, and reports only elements the file actually holds. Both number checks
 * share InRange, which skips leading zeros before converting.
 */
#include "settings/UnusableValues.h"

#include <algorithm>
#include <cctype>

#include "platform/Text.h"
#include "platform/Translate.h"

namespace settings {

namespace {

bool IsWholeNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A whole number from low to high; leading zeros allowed, as the reader allows them.
bool InRange(const std::string& text, long low, long high) {
    if (!IsWholeNumber(text)) return false;
    // find_first_not_of gives npos for an all-zero text; the min clamps it to the size, so "000"
    // reads as 0 and "00080" as 80 (first is 3).
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    // Ten or more significant digits are rejected before stol, which keeps the number within a
    // 32-bit long; 999999999 is the largest number this accepts.
    if (text.size() - first > 9) return false;
    const long number = text.size() == first ? 0 : std::stol(text.substr(first));
    return number >= low && number <= high;
}

// An element the file lacks gives an empty text, which no check accepts.
std::string StoredText(const StoredTexts& stored, const char* element) {
    const auto it = stored.find(element);
    return it == stored.end() ? std::string() : platform::Trim(it->second);
}

}  // namespace

bool IsPortText(const std::string& text) {
    return InRange(text, 1, 65535);
}

bool IsBaudRateText(const std::string& text) {
    return InRange(text, 1, 999999999);
}

std::vector<UnusableValue> FindUnusableValues(const StelvaneSettings& values,
                                              const StoredTexts& stored) {
    std::vector<UnusableValue> found;
    // A problem is recorded only when the element is present, and with its text untrimmed, exactly
    // as read.
    const auto judge = [&](const char* element, bool usable, ValueProblem problem) {
        const auto it = stored.find(element);
        if (it != stored.end() && !usable) found.push_back({element, it->second, problem});
    };
    const std::string mode = StoredText(stored, "CommType");
    judge("CommType", InRange(mode, 0, 3), ValueProblem::kNotAnInputMode);
    // A baud rate is judged only for mode 0 and a port only for modes 1 to 3, so an out-of-range
    // mode judges neither.
    if (values.nCommType == 0) {
        judge("COM_Baud", IsBaudRateText(StoredText(stored, "COM_Baud")),
              ValueProblem::kNotABaudRate);
    }
    if (values.nCommType >= 1 && values.nCommType <= 3) {
        judge("Network_Port", IsPortText(StoredText(stored, "Network_Port")),
              ValueProblem::kNotAPort);
    }
    // Both caster values are checked whenever either is set; an empty address with a mount point
    // set is reported only if Output_Server_IP appears in the file.
    const bool hasAddress = !platform::Trim(values.strOutputServerIP).empty();
    const std::string mountpoint = platform::Trim(values.strOutputServerMountpoint);
    if (hasAddress || !mountpoint.empty()) {
        judge("Output_Server_IP", hasAddress, ValueProblem::kNoCasterAddress);
        judge("Output_Server_Port", IsPortText(StoredText(stored, "Output_Server_Port")),
              ValueProblem::kNotAPort);
    }
    // The caster's address names the mount point that goes without it.
    for (UnusableValue& value : found) {
        // The text as read would be empty or blank, so the trimmed mount point takes its place and
        // the message names it.
        if (value.problem == ValueProblem::kNoCasterAddress) value.value = mountpoint;
    }
    return found;
}

std::string DescribeUnusableValue(const std::string& fileName, const UnusableValue& value) {
    // An empty value is shown as a pair of quotes, so the line does not read with a gap.
    const std::string shown = value.value.empty() ? "\"\"" : value.value;
    const char* format = nullptr;
    switch (value.problem) {
        case ValueProblem::kNotAPort:
            format = platform::Tr("%s：%s %s 不是端口号（1–65535）");
            break;
        case ValueProblem::kNotAnInputMode:
            format = platform::Tr("%s：%s %s 不是输入方式（0–3）");
            break;
        case ValueProblem::kNotABaudRate:
            format = platform::Tr("%s：%s %s 不是波特率（正整数）");
            break;
        case ValueProblem::kNoCasterAddress:
            // This message takes element and mount point, not element and value, and returns at
            // once; it is the only case that leaves format null.
            return platform::Format(platform::Tr("%s：%s 为空，接入点%s收不到任何数据"),
                                    fileName.c_str(), value.element.c_str(), shown.c_str());
    }
    // Every other case has set format by this point.
    return platform::Format(format, fileName.c_str(), value.element.c_str(), shown.c_str());
}

}  // namespace settings
