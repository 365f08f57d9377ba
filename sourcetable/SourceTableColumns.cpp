/*
 * Splits a ';'-separated record line into column views and turns coded columns into display texts.
 * The numeric columns (NMEA, carrier, solution) are trimmed, read as an integer by ColumnCode and
 * looked up in a table, while the letter columns (authentication, fee) are trimmed and matched as
 * exact text. A trimmed value that matches no table entry is returned as it is.
 */
#include "sourcetable/SourceTableColumns.h"

#include <climits>

namespace sourcetable {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct NumericCode {
    int code;
    const char* text;
};

struct LetterCode {
    std::string_view code;
    const char* text;
};

// For example " 2 " trims to "2", reads as 2 and gives "RTK(L1 & L2)" from kCarrier; because
// ColumnCode ignores what follows the digits, "1x" also matches code 1, while "7" comes back as
// "7".
template <std::size_t N>
std::string NumericDisplay(std::string_view column, const NumericCode (&codes)[N]) {
    const std::string_view trimmed = TrimColumn(column);
    const int value = ColumnCode(trimmed);
    for (const auto& c : codes) {
        if (c.code == value) return c.text;
    }
    return std::string(trimmed);
}

// Matching is exact and case-sensitive: "B" gives "Basic", but "b" is returned as "b".
template <std::size_t N>
std::string LetterDisplay(std::string_view column, const LetterCode (&codes)[N]) {
    const std::string_view trimmed = TrimColumn(column);
    for (const auto& c : codes) {
        if (c.code == trimmed) return c.text;
    }
    return std::string(trimmed);
}

constexpr NumericCode kNmea[] = {{0, "Client Must Send NMEA-GGA:No"},
                                 {1, "Client Must Send NMEA-GGA:Yes"}};
constexpr NumericCode kCarrier[] = {{0, "DGPS"}, {1, "RTK(L1)"}, {2, "RTK(L1 & L2)"}};
constexpr NumericCode kSolution[] = {{0, "Single Base"}, {1, "Network"}};
constexpr LetterCode kAuthentication[] = {{"N", "None"}, {"B", "Basic"}, {"D", "Digest"}};
constexpr LetterCode kFee[] = {{"N", "No user fee"}, {"Y", "Usage is charged"}};

}  // namespace

// The text after the last ';' is one more column, so an empty line gives one empty column, "a;;b"
// gives "a", "", "b", and a trailing ';' adds an empty last column.
SourceTableColumns::SourceTableColumns(std::string_view line) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(';', start);
        if (end == std::string_view::npos) {
            m_columns.push_back(line.substr(start));
            return;
        }
        m_columns.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view SourceTableColumns::operator[](std::size_t n) const {
    return n < m_columns.size() ? m_columns[n] : std::string_view();
}

std::string_view TrimColumn(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Digits are summed in a long long, and reading stops once the value passes INT_MAX + 1, so
// nothing overflows before clamping. INT_MAX + 1 itself passes, so "-2147483648" negates to
// exactly INT_MIN, while "99999999999" stops early and clamps to INT_MAX.
int ColumnCode(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string NmeaText(std::string_view column) {
    return NumericDisplay(column, kNmea);
}
std::string CarrierText(std::string_view column) {
    return NumericDisplay(column, kCarrier);
}
std::string SolutionText(std::string_view column) {
    return NumericDisplay(column, kSolution);
}
std::string AuthenticationText(std::string_view column) {
    return LetterDisplay(column, kAuthentication);
}
std::string FeeText(std::string_view column) {
    return LetterDisplay(column, kFee);
}

}  // namespace sourcetable
