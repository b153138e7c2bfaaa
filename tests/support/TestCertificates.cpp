#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace OsaTest {

namespace {

// One configuration for the requests and for signing; "ca" keeps a throwaway database, because it
// alone can set dates in the past.
const char kOpensslConfig[] = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = OpenglSwitcherAPI test
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[wrong_host_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong-host.invalid
)";

QString baseName(TestCertificates::Kind kind)
{
    switch (kind) {
    case TestCertificates::Kind::Good: return QStringLiteral("good");
    case TestCertificates::Kind::Expired: return QStringLiteral("expired");
    case TestCertificates::Kind::WrongHost: return QStringLiteral("wrong-host");
    case TestCertificates::Kind::UntrustedCa: return QStringLiteral("untrusted-ca");
    }
    return {};
}

QStringList newKey(const QString& keyFile)
{
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile};
}

} // namespace

QString scratchFolderTemplate(const QString& name)
{
    QDir().mkpath(QStringLiteral(OSA_TEST_SCRATCH_DIR));
    return QStringLiteral(OSA_TEST_SCRATCH_DIR "/") + name + QStringLiteral("-XXXXXX");
}

const TestCertificates& TestCertificates::instance()
{
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
    : m_dir(scratchFolderTemplate(QStringLiteral("certificates")))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for the certificates under ") + QStringLiteral(OSA_TEST_SCRATCH_DIR);
        return;
    }
    // nginx's workers read the keys after the master has dropped root.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile config(m_dir.filePath(QStringLiteral("openssl.cnf")));
    QFile index(m_dir.filePath(QStringLiteral("index.txt")));
    QFile serial(m_dir.filePath(QStringLiteral("serial")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kOpensslConfig) < 0 || !index.open(QIODevice::WriteOnly)
        || !serial.open(QIODevice::WriteOnly) || serial.write("01\n") != 3) {
        m_error = QStringLiteral("the openssl configuration could not be written");
        return;
    }
    config.close();
    serial.close();

    const QString conf = config.fileName();
    const auto makeCa = [&](const QString& name, const QString& subject) {
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"), conf,
                                   QStringLiteral("-extensions"), QStringLiteral("ca_ext")}
                       + newKey(name + QStringLiteral(".key"))
                       + QStringList{QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                                     QStringLiteral("30"), QStringLiteral("-subj"), subject});
    };
    const auto makeServer = [&](Kind kind, const QString& ca, const QString& extensions, const QStringList& dates) {
        const QString name = baseName(kind);
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"), conf}
                       + newKey(name + QStringLiteral(".key"))
                       + QStringList{QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=") + name})
            && openssl(QStringList{QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                                   QStringLiteral("-config"), conf, QStringLiteral("-cert"), ca + QStringLiteral(".pem"),
                                   QStringLiteral("-keyfile"), ca + QStringLiteral(".key"), QStringLiteral("-in"),
                                   name + QStringLiteral(".csr"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                                   QStringLiteral("-extensions"), extensions}
                       + dates);
    };
    const QStringList valid{QStringLiteral("-days"), QStringLiteral("30")};
    const bool made = makeCa(QStringLiteral("ca"), QStringLiteral("/CN=OpenglSwitcherAPI test CA"))
        && makeCa(QStringLiteral("other-ca"), QStringLiteral("/CN=OpenglSwitcherAPI untrusted CA"))
        && makeServer(Kind::Good, QStringLiteral("ca"), QStringLiteral("server_ext"), valid)
        && makeServer(Kind::Expired, QStringLiteral("ca"), QStringLiteral("server_ext"),
                      {QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                       QStringLiteral("20200201000000Z")})
        && makeServer(Kind::WrongHost, QStringLiteral("ca"), QStringLiteral("wrong_host_ext"), valid)
        && makeServer(Kind::UntrustedCa, QStringLiteral("other-ca"), QStringLiteral("server_ext"), valid);
    if (!made)
        return;
    for (const QString& file : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::setPermissions(m_dir.filePath(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.join(QLatin1Char(' ')), process.errorString(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

QString TestCertificates::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::certificateFile(Kind kind) const
{
    return m_dir.filePath(baseName(kind) + QStringLiteral(".pem"));
}

QString TestCertificates::keyFile(Kind kind) const
{
    return m_dir.filePath(baseName(kind) + QStringLiteral(".key"));
}

} // namespace OsaTest
