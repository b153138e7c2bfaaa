#pragma once

#include <QString>
#include <QTemporaryDir>

#include <ostream>

namespace OsaTest {

// The template for a QTemporaryDir under the build folder's scratch folder, which it creates.
QString scratchFolderTemplate(const QString& name);

// A private CA and server certificates made with the openssl command by scripts/https-servers,
// once per test process, in a folder under the build folder that a web server's workers (which run
// as another user when it is started as root) may read.
class TestCertificates
{
public:
    enum class Kind {
        Good,         // for 127.0.0.1 and localhost, from the CA
        Expired,      // the same names, from the CA, valid only in January 2020
        WrongHost,    // from the CA, for wrong-host.invalid only
        UntrustedCa,  // for 127.0.0.1 and localhost, from another CA that nobody trusts
    };

    // Made on first use; check isValid().
    static const TestCertificates& instance();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The CA a host is told to trust (PEM).
    QString caFile() const;
    QString certificateFile(Kind kind) const;
    QString keyFile(Kind kind) const;

private:
    TestCertificates();

    QTemporaryDir m_dir;
    QString m_error;
};

// How an HTTPS server presents itself, and what a client that trusts the test CA must make of it:
// the rows that the device list's and the module download's tables both run.
struct HttpsCase
{
    const char* name;
    TestCertificates::Kind certificate;
    bool redirectToHttp;   // the server redirects the path to the same path over plain HTTP
    const char* tlsError;  // the certificate error the failure record names; nullptr: none
};

inline void PrintTo(const HttpsCase& c, std::ostream* out)
{
    *out << c.name;
}

inline const HttpsCase kHttpsCases[] = {
    {"TrustedCertificate", TestCertificates::Kind::Good, false, nullptr},
    {"UntrustedCa", TestCertificates::Kind::UntrustedCa, false, "UnableToGetLocalIssuerCertificate"},
    {"ExpiredCertificate", TestCertificates::Kind::Expired, false, "CertificateExpired"},
    {"WrongHostName", TestCertificates::Kind::WrongHost, false, "HostNameMismatch"},
    {"RedirectToPlainHttp", TestCertificates::Kind::Good, true, nullptr},
};

} // namespace OsaTest
