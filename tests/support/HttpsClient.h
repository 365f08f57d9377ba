#pragma once
// A TLS client for tests of a server on loopback: one connection to 127.0.0.1, the server's
// certificate verified against the test's CA file and for the address 127.0.0.1, the bytes
// sent, and everything read until the server closes (every wait 5 s at most).
#include <string>

namespace testsupport {

struct HttpsResult {
    bool handshake = false;  // the connection was made and the server's certificate trusted
    std::string failure;     // why not, when not
    std::string answer;      // what was read
};

HttpsResult HttpsExchange(int port, const std::string& caFile, const std::string& bytes);

}  // namespace testsupport
