#pragma once
// Small text helpers in the manner the program's code was written against.
#include <cstdarg>
#include <string>
#include <string_view>

namespace platform {

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// Format(format, value) for a format whose one conversion is %d or %ld ("%%" allowed),
// without printf: the counters are written for every chunk received. A format with any
// other conversion is returned as it stands rather than read with the wrong argument.
std::string FormatCount(std::string_view format, long value);

// White space as the C library's isspace in the "C" locale.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

// Decimal conversion like the C library's atoi: leading blanks, an optional sign, digits;
// anything else ends it; no digits give 0. Out-of-range values are clamped to int.
int AtoI(std::string_view text);

// Local time as "YYYY-MM-DD HH:MM:SS", for the lines the service prints.
std::string LocalTimeStamp();

}  // namespace platform
