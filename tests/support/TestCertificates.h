#pragma once
// Certificates made at test time for the TLS tests: a CA of the test's own and server
// certificates it signs, written as PEM files into a folder of the test. Nothing is trusted
// by the system; a client trusts them only through the CA file.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct CertificateFiles {
    std::string certificate;  // PEM path
    std::string key;          // PEM path
};

class TestCertificates {
  public:
    // Makes a CA named name in folder (its files: name-ca.pem, name-ca.key).
    TestCertificates(const std::string& folder, const std::string& name);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& CaFile() const { return m_ca.certificate; }

    // A server certificate for the given DNS names and IP addresses, valid from now + from to
    // now + until (negative values lie in the past), signed by this CA.
    CertificateFiles Issue(const std::string& fileStem, const std::vector<std::string>& names,
                           std::chrono::hours from = std::chrono::hours(-1),
                           std::chrono::hours until = std::chrono::hours(24));

  private:
    struct Keys;
    std::string m_folder;
    CertificateFiles m_ca;
    std::unique_ptr<Keys> m_keys;  // OpenSSL handles, kept out of the header
};

}  // namespace testsupport
