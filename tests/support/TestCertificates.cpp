#include "tests/support/TestCertificates.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key NewKey() {
    // P-256 keys are made in a moment, unlike RSA keys.
    Key key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("test certificates: key");
    return key;
}

void SetName(X509_NAME* name, const std::string& commonName) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) throw std::runtime_error("test certificates: extension " + value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

bool IsIp(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void WritePem(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("test certificates: " + path);
    PEM_write_X509(file, cert);
    std::fclose(file);
}

void WritePem(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("test certificates: " + path);
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

long Seconds(std::chrono::hours hours) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(hours).count());
}

}  // namespace

struct TestCertificates::Keys {
    Key caKey;
    Cert caCert;
    long nextSerial = 2;
};

TestCertificates::TestCertificates(const std::string& folder, const std::string& name)
    : m_folder(folder), m_keys(std::make_unique<Keys>()) {
    m_keys->caKey = NewKey();
    m_keys->caCert.reset(X509_new());
    X509* ca = m_keys->caCert.get();
    X509_set_version(ca, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(ca), 1);
    X509_gmtime_adj(X509_getm_notBefore(ca), -3600);
    X509_gmtime_adj(X509_getm_notAfter(ca), 30L * 24 * 3600);
    SetName(X509_get_subject_name(ca), name + " test CA");
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    X509_set_pubkey(ca, m_keys->caKey.get());
    AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca, ca, NID_subject_key_identifier, "hash");
    if (X509_sign(ca, m_keys->caKey.get(), EVP_sha256()) == 0) {
        throw std::runtime_error("test certificates: CA signature");
    }
    m_ca = {folder + "/" + name + "-ca.pem", folder + "/" + name + "-ca.key"};
    WritePem(m_ca.certificate, ca);
    WritePem(m_ca.key, m_keys->caKey.get());
}

TestCertificates::~TestCertificates() = default;

CertificateFiles TestCertificates::Issue(const std::string& fileStem,
                                         const std::vector<std::string>& names,
                                         std::chrono::hours from, std::chrono::hours until) {
    const Key key = NewKey();
    const Cert cert(X509_new());
    X509* c = cert.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), m_keys->nextSerial++);
    X509_gmtime_adj(X509_getm_notBefore(c), Seconds(from));
    X509_gmtime_adj(X509_getm_notAfter(c), Seconds(until));
    SetName(X509_get_subject_name(c), names.empty() ? fileStem : names.front());
    X509_set_issuer_name(c, X509_get_subject_name(m_keys->caCert.get()));
    X509_set_pubkey(c, key.get());
    std::string altNames;
    for (const std::string& name : names) {
        if (!altNames.empty()) altNames += ",";
        altNames += (IsIp(name) ? "IP:" : "DNS:") + name;
    }
    if (!altNames.empty()) AddExtension(c, m_keys->caCert.get(), NID_subject_alt_name, altNames);
    AddExtension(c, m_keys->caCert.get(), NID_basic_constraints, "CA:FALSE");
    AddExtension(c, m_keys->caCert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(c, m_keys->caCert.get(), NID_authority_key_identifier, "keyid");
    if (X509_sign(c, m_keys->caKey.get(), EVP_sha256()) == 0) {
        throw std::runtime_error("test certificates: signature");
    }
    CertificateFiles files{m_folder + "/" + fileStem + ".pem", m_folder + "/" + fileStem + ".key"};
    WritePem(files.certificate, c);
    WritePem(files.key, key.get());
    return files;
}

}  // namespace testsupport
