// Loaded by the scenario host only for "--ca-file", so that a host run without it loads no network
// stack before the library does: the tests of the library's parts count what a start loads.

#include <QtGlobal>
#include <QtNetwork/qtnetworkglobal.h>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

// Trusts the PEM certificates in path besides the system's roots, as a host that trusts its maker's
// private CA does: through its own default configuration, not the library. False when the file
// holds no certificate or this Qt has no TLS.
extern "C" Q_DECL_EXPORT bool osaTrustCaFile(const char* path, int* systemCount, int* addedCount, int* defaultCount)
{
#if QT_CONFIG(ssl)
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(QString::fromUtf8(path), QSsl::Pem);
    if (authorities.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Added to the system's roots: a CA list of its own would drop them.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    configuration.setCaCertificates(system + authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    *systemCount = int(system.size());
    *addedCount = int(authorities.size());
    *defaultCount = int(QSslConfiguration::defaultConfiguration().caCertificates().size());
    return true;
#else
    Q_UNUSED(path) Q_UNUSED(systemCount) Q_UNUSED(addedCount) Q_UNUSED(defaultCount)
    return false;
#endif
}
