#include "uplink/UplinkProtocol.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/Base64.h"
#include "platform/Text.h"

namespace uplink {

namespace {

constexpr std::size_t kMaxDetailLength = 80;

std::string BasicCredentials(const ServerInfo& info) {
    return common::Base64Encode(info.strUser + ":" + info.strPassword);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (EqualsIgnoringCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<int> HttpStatusCode(std::string_view line) {
    if (!StartsWithIgnoringCase(line, "HTTP/")) return std::nullopt;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(space + 1);
    if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2])) {
        return std::nullopt;
    }
    if (rest.size() > 3 && rest[3] != ' ') return std::nullopt;
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

namespace {

// "ICY 200" as a word: "ICY 200 OK" and "ICY 200" pass, "ICY 2001" does not.
bool IsIcySuccess(std::string_view line) {
    constexpr std::string_view kIcy = "ICY 200";
    return StartsWithIgnoringCase(line, kIcy) &&
           (line.size() == kIcy.size() || !IsDigit(line[kIcy.size()]));
}

void MaskAll(std::string& text, std::string_view secret) {
    if (secret.empty()) return;
    constexpr std::string_view kMask = "***";
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMask.size())) {
        text.replace(at, secret.size(), kMask);
    }
}

}  // namespace

std::string BuildLoginRequest(const ServerInfo& info, LoginForm form) {
    if (form == LoginForm::kStandard) {
        return "SOURCE " + info.strPassword + " /" + info.strMountpoint +
               "\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n";
    }
    return "SOURCE " + info.strPassword + " /" + info.strMountpoint + " HTTP/1.1\r\n" +
           "Authorization: Basic " + BasicCredentials(info) + "\r\n" +
           "User-Agent: NTRIP Pelmora/2.0\r\n" + "Connection: close\r\n\r\n";
}

AnswerVerdict ClassifyAnswerLine(std::string_view line) {
    const std::string trimmed = platform::Trim(line);
    if (EqualsIgnoringCase(trimmed, "OK") || IsIcySuccess(trimmed)) return AnswerVerdict::kAccepted;
    const std::optional<int> code = HttpStatusCode(trimmed);
    if (code == 200) return AnswerVerdict::kAccepted;
    if (code == 400 || ContainsIgnoringCase(trimmed, "no NTRIP source")) {
        return AnswerVerdict::kFormRefused;
    }
    return AnswerVerdict::kRefused;
}

std::string RefusalDetail(std::string_view line, const ServerInfo& info) {
    // Reduce to printable ASCII before masking: dropping bytes afterwards could join the
    // pieces of a secret back together.
    std::string printable;
    for (const char c : line) {
        if (c >= 0x20 && c <= 0x7E) printable += c;
    }
    // The longer secret first, so a password inside the credentials cannot split them.
    MaskAll(printable, BasicCredentials(info));
    MaskAll(printable, info.strPassword);
    printable = platform::Trim(printable);
    if (printable.size() > kMaxDetailLength) printable.resize(kMaxDetailLength);
    return printable;
}

}  // namespace uplink
