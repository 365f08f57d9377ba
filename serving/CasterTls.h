#pragma once
// The built-in caster's certificate and key, read from their PEM files and checked when the
// caster starts: a caster whose files are missing, are not PEM, whose key is another
// certificate's or whose certificate is not valid now does not start, and says why.
// The key's text is overwritten once the TLS library holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/TlsServer.h"

namespace serving {

// A larger file is no certificate or key of a caster (a long chain is a few kilobytes).
inline constexpr std::size_t kMaxTlsFileBytes = 64 * 1024;

// The TLS server for the two files at now (seconds since 1970); null with the reason in
// *why, as the rest of a line "off: ...". A key file that other accounts may read adds a
// line to warnings.
std::unique_ptr<platform::TlsServer> OpenCasterTls(const std::string& certificateFile,
                                                   const std::string& keyFile, std::int64_t now,
                                                   std::string* why,
                                                   std::vector<std::string>& warnings);

}  // namespace serving
