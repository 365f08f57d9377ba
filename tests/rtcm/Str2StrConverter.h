#pragma once
// RTKLIB's str2str (Debian rtklib) converting a receiver log file into RTCM 3, as an
// encoder independent of ours. It does not end at the end of its input: the output is read
// until the caller has what it waits for, within a bound, and the process is then killed.
#include <functional>
#include <string>
#include <vector>

namespace rtcmtest {

bool Str2StrInstalled();

// Runs `str2str -in file://<input>#<format> -out file:///dev/stdout#rtcm3 <options>` and
// hands each piece of output to `enough` until it returns true; false when str2str ended
// or the bound passed first. `output` gets everything read.
bool ConvertWithStr2Str(const std::string& input, const std::string& format,
                        const std::vector<std::string>& options,
                        const std::function<bool(const std::string& piece)>& enough,
                        std::string& output);

}  // namespace rtcmtest
