/*
 * Runs the certificate script once per process and hands out the paths of what it wrote. The
 * constructor does all the work and blocks until the script ends; a failure is kept as text in
 * m_error, which isValid() tests. The path getters only join names and never look at the disk, so
 * check isValid() before using them.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QProcess>

namespace OsaTest {

namespace {

// The stem that a kind's certificate and key share: Expired gives expired.pem and expired.key.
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

} // namespace

QString scratchFolderTemplate(const QString& name)
{
    // QTemporaryDir creates only the last folder of its template, so the parents must exist first.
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
    // The Windows suite's fixture makes the same ones with the same script.
    QProcess process;
    // With the channels merged, readAll() below also holds what the script wrote to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {QStringLiteral(OSA_HTTPS_SERVERS_SCRIPT), QStringLiteral("certificates"), m_dir.path()});
    // A script that cannot start also makes waitForFinished() return false. The exit code means
    // something only after a normal exit.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        m_error = QStringLiteral("the test certificates could not be made: %1 %2")
                      .arg(process.errorString(), QString::fromLocal8Bit(process.readAll()));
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
