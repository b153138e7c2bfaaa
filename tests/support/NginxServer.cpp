#include "NginxServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace OsaTest {

namespace {

// The execute bits let other users pass through the folder, which a worker needs to reach the
// files below it.
const QFile::Permissions kReadableFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions kReadableFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Each line holds the six fields of the "tests" log format, in the order method, path, status,
// HTTP version, TLS version, body bytes. Shorter lines, such as the empty piece after the last
// newline, are skipped. A log that can't be opened gives an empty list.
QList<NginxServer::Request> readAccessLog(const QString& path)
{
    QList<NginxServer::Request> requests;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 6)
            continue;
        requests.append({QString::fromLatin1(fields.at(0)), QString::fromLatin1(fields.at(1)), fields.at(2).toInt(),
                         QString::fromLatin1(fields.at(3)), QString::fromLatin1(fields.at(4)), fields.at(5).toLongLong()});
    }
    return requests;
}

#ifndef _WIN32
QString nginxProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (!found.isEmpty())
        return found;
    // The sbin folders are often not on an ordinary user's PATH, so they are searched separately.
    return QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// A port that was free a moment ago; nginx may still lose it to another process, and start retries.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes when it goes out of scope, which frees the
    // port for nginx. A failure returns 0, which startWith counts as a failed attempt.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
#endif

} // namespace

NginxServer::NginxServer()
    : m_dir(scratchFolderTemplate(QStringLiteral("nginx")))
{
}

// The body runs before the members are destroyed, so nginx ends while m_dir still exists.
NginxServer::~NginxServer()
{
    stop();
}

// Takes the first nginx block of the document and fills in its @WORDS@, so the tests run the
// documented configuration. @PORT@ may stay in the result, and startWith replaces it. Returns an
// empty string on failure, with the reason in error unless that is null.
QString NginxServer::downloadServerBlock(const QString& listen, const QString& root, const QString& certificate,
                                         const QString& key, QString* error)
{
    QFile doc(QStringLiteral(OSA_DOWNLOAD_SERVER_DOC));
    if (!doc.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + doc.fileName();
        return {};
    }
    const QString text = QString::fromUtf8(doc.readAll());
    const QString fence = QStringLiteral("```nginx\n");
    const int start = text.indexOf(fence);
    const int end = start < 0 ? -1 : text.indexOf(QStringLiteral("\n```"), start + fence.size());
    if (end < 0) {
        if (error)
            *error = doc.fileName() + QStringLiteral(" holds no nginx block");
        return {};
    }
    // The + 1 keeps the block's last newline. The fence has 9 characters, so for
    // "```nginx\nab\n```" start is 0 and end is 11, and mid(9, 3) gives "ab\n".
    QString block = text.mid(start + fence.size(), end - start - fence.size() + 1);
    block.replace(QStringLiteral("@LISTEN@"), listen)
        .replace(QStringLiteral("@SERVER_NAME@"), QStringLiteral("localhost"))
        .replace(QStringLiteral("@ROOT@"), root)
        .replace(QStringLiteral("@CERTIFICATE@"), certificate)
        .replace(QStringLiteral("@CERTIFICATE_KEY@"), key);
    // The ports go in last, once they are chosen.
    if (QString(block).remove(QStringLiteral("@PORT@")).contains(QLatin1Char('@'))) {
        // Only @PORT@ may be left by now. A new placeholder in the document fails here, with the
        // block's text, rather than as an nginx syntax error.
        if (error)
            *error = QStringLiteral("the nginx block names a word the tests do not fill in:\n") + block;
        return {};
    }
    return block;
}

// The port is settled only once a start has succeeded, as startWith picks a new one for each
// attempt.
QString NginxServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QString NginxServer::plainBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_plainPort);
}

QString NginxServer::caFile() const
{
    return m_caFile;
}

// Reads the log anew on each call. nginx logs a request when it has finished with it, so an entry
// can appear slightly after the client has its answer.
QList<NginxServer::Request> NginxServer::requests() const
{
    return readAccessLog(m_accessLog);
}

QList<NginxServer::Request> NginxServer::plainRequests() const
{
    return readAccessLog(m_plainAccessLog);
}

bool NginxServer::put(const QString& path, const QByteArray& content)
{
    // Joined without a separator, so path must begin with a slash.
    const QString target = m_root + path;
    const QString folder = QFileInfo(target).absolutePath();
    // m_root is empty before a start, and testing it first keeps mkpath from creating folders
    // outside a document root.
    if (m_root.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString root = QFileInfo(m_root).absoluteFilePath();
    // Walks up from the file's folder and stops below the root: for /a/b/file it opens up b, then
    // a. mkpath creates folders under the process's umask, which may shut other users out.
    for (QString sub = folder; sub.startsWith(root) && sub != root; sub = QFileInfo(sub).absolutePath())
        QFile::setPermissions(sub, kReadableFolder);
    // In place by a rename, as a maker publishes a new file.
    const QString temporary = target + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    // Closing flushes what QFile still buffers, so the content is complete before the file gets
    // its final name.
    file.close();
    file.setPermissions(kReadableFile);
    // QFile::rename doesn't overwrite an existing file, so the old one has to go first.
    QFile::remove(target);
    return QFile::rename(temporary, target);
}

#ifdef _WIN32

bool NginxServer::start(TestCertificates::Kind certificate)
{
    switch (certificate) {
    case TestCertificates::Kind::Good: return takeFixtureServer(QStringLiteral("good"));
    case TestCertificates::Kind::Expired: return takeFixtureServer(QStringLiteral("expired"));
    case TestCertificates::Kind::WrongHost: return takeFixtureServer(QStringLiteral("wrong-host"));
    case TestCertificates::Kind::UntrustedCa: return takeFixtureServer(QStringLiteral("untrusted-ca"));
    }
    return false;
}

bool NginxServer::startRedirecting()
{
    return takeFixtureServer(QStringLiteral("redirect"));
}

// Finds the lines for name and for "plain" in the server list, empties those servers' logs and
// stores their ports and paths. Fields are split at spaces, so none of them may contain one.
bool NginxServer::takeFixtureServer(const QString& name)
{
    const QString fixture = QStringLiteral(OSA_HTTPS_SERVERS_DIR);
    // Each ctest entry has a set of its own: a test empties its server's root and log, which would
    // take what a test running beside it had put there.
    const int set = qEnvironmentVariableIntValue("OSA_HTTPS_SERVER_SET");
    // An unset OSA_HTTPS_SERVER_SET reads as 0, which selects the folder set-0.
    QFile list(fixture + QStringLiteral("/set-%1/servers.txt").arg(set));
    if (!list.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the HTTPS servers of the run are not up (the ctest fixture https_servers): ")
                  + list.fileName();
        return false;
    }
    // "name port root access-log"; the redirecting server sends everything to "plain".
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 4)
            continue;
        const QString serverName = QString::fromUtf8(fields.at(0));
        if (serverName != name && serverName != QLatin1String("plain"))
            continue;
        const quint16 port = quint16(fields.at(1).toUInt());
        const QString root = QString::fromUtf8(fields.at(2));
        const QString log = QString::fromUtf8(fields.at(3));
        // The server outlives this test: it starts empty.
        QFile(log).resize(0);
        if (serverName == QLatin1String("plain")) {
            m_plainPort = port;
            m_plainAccessLog = log;
            // Beside any other server, only plain's port and log are taken and its root is left
            // alone. For "redirect" the code goes on, so plain's root is emptied and assigned to
            // m_root too, where put can place the files the redirect leads to.
            if (name != QLatin1String("redirect"))
                continue;
        } else {
            m_port = port;
            m_accessLog = log;
        }
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        m_root = root;
    }
    // Absolute with its drive: the host that reads it runs in a folder on another drive.
    m_caFile = QFileInfo(fixture + QStringLiteral("/ca.pem")).absoluteFilePath();
    // toUInt gives 0 for text that isn't a number, so a malformed port is reported here as well.
    if (m_port == 0 || m_plainPort == 0 || m_root.isEmpty()) {
        m_error = QStringLiteral("no server \"%1\" in %2").arg(name, list.fileName());
        return false;
    }
    return true;
}

bool NginxServer::startWith(const QString&)
{
    return false;
}

bool NginxServer::launch()
{
    return false;
}

// Nothing to end here: the servers belong to the whole run and serve later tests too.
void NginxServer::stop()
{
}

#else

bool NginxServer::takeFixtureServer(const QString&)
{
    return false;
}

bool NginxServer::start(TestCertificates::Kind certificate)
{
    const TestCertificates& certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        m_error = certificates.error();
        return false;
    }
    // The listen address carries @PORT@ on into the block, since ports are chosen per attempt. The
    // root must be the same folder that startWith makes m_root, or put would write where nginx
    // doesn't look.
    const QString block = downloadServerBlock(QStringLiteral("127.0.0.1:@PORT@"), m_dir.filePath(QStringLiteral("root")),
                                              certificates.certificateFile(certificate),
                                              certificates.keyFile(certificate), &m_error);
    return !block.isEmpty() && startWith(block);
}

bool NginxServer::startRedirecting()
{
    const TestCertificates& certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        m_error = certificates.error();
        return false;
    }
    const TestCertificates::Kind good = TestCertificates::Kind::Good;
    // $request_uri keeps path and query as the client sent them, so /a?b=1 is sent on to /a?b=1 on
    // the plain server.
    return startWith(QStringLiteral("server {\n"
                                    "    listen 127.0.0.1:@PORT@ ssl http2;\n"
                                    "    ssl_certificate %1;\n"
                                    "    ssl_certificate_key %2;\n"
                                    "    location / { return 302 http://127.0.0.1:@PLAIN_PORT@$request_uri; }\n"
                                    "}\n")
                         .arg(certificates.certificateFile(good), certificates.keyFile(good)));
}

// Prepares the folders, wraps serverBlock in a complete configuration and tries up to five port
// pairs. serverBlock may contain @PORT@ and @PLAIN_PORT@.
bool NginxServer::startWith(const QString& serverBlock)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for nginx under ") + QStringLiteral(OSA_TEST_SCRATCH_DIR);
        return false;
    }
    m_caFile = TestCertificates::instance().caFile();
    m_root = m_dir.filePath(QStringLiteral("root"));
    // These names must match the access_log lines in the configuration below. The first log is set
    // at http level, so it covers a server block that names none itself.
    m_accessLog = m_dir.filePath(QStringLiteral("logs/access.log"));
    m_plainAccessLog = m_dir.filePath(QStringLiteral("logs/plain-access.log"));
    // Started as root, nginx's workers run as nobody: they must be able to read the document root.
    QFile::setPermissions(m_dir.path(), kReadableFolder);
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    // nginx creates its log files but not their folder, so this must exist before launch.
    QDir(m_dir.path()).mkpath(QStringLiteral("logs"));
    QFile::setPermissions(m_root, kReadableFolder);

    const QString prefix = m_dir.path();
    // Started as root, nginx would hand its workers to nobody, who may not pass the folders above
    // the build's (a checkout in a private folder): they run as the user who started it.
    QString user;
#ifndef _WIN32
    // Without an account entry the line is left out. nginx ignores it, with a warning, when its
    // master doesn't run as root.
    if (const passwd* account = ::getpwuid(::geteuid()))
        user = QStringLiteral("user %1;\n").arg(QString::fromLocal8Bit(account->pw_name));
#endif
    // "daemon off" keeps the master as the child that m_process watches and terminates. The
    // temporary paths lie under the prefix, where an ordinary user may write. readAccessLog
    // depends on the field order in log_format. The three-argument arg fills everything in one
    // pass, so a percent sign in the server block isn't expanded again.
    const QString mainConfiguration = QStringLiteral(
        "%3"
        "daemon off;\n"
        "master_process on;\n"
        "worker_processes 1;\n"
        "pid %1/nginx.pid;\n"
        "error_log %1/logs/error.log info;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "    log_format tests '$request_method $uri $status $server_protocol $ssl_protocol $body_bytes_sent';\n"
        "    access_log %1/logs/access.log tests;\n"
        "    client_body_temp_path %1/client_body;\n"
        "    proxy_temp_path %1/proxy;\n"
        "    fastcgi_temp_path %1/fastcgi;\n"
        "    uwsgi_temp_path %1/uwsgi;\n"
        "    scgi_temp_path %1/scgi;\n"
        "%2"
        "    server {\n"
        "        listen 127.0.0.1:@PLAIN_PORT@;\n"
        "        root %1/root;\n"
        "        access_log %1/logs/plain-access.log tests;\n"
        "    }\n"
        "}\n").arg(prefix, serverBlock, user);

    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        m_plainPort = freePort();
        // The first probe is closed before the second opens, so the system may hand out the same
        // port twice.
        if (m_port == 0 || m_plainPort == 0 || m_port == m_plainPort) {
            m_error = QStringLiteral("no free ports on 127.0.0.1");
            continue;
        }
        // Works on a copy, so the placeholders survive for the next attempt. @PORT@ doesn't match
        // inside @PLAIN_PORT@, where an underscore precedes PORT.
        const QString configuration = QString(mainConfiguration)
                                          .replace(QStringLiteral("@PORT@"), QString::number(m_port))
                                          .replace(QStringLiteral("@PLAIN_PORT@"), QString::number(m_plainPort));
        QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configuration.toUtf8()) < 0) {
            m_error = QStringLiteral("cannot write ") + file.fileName();
            return false;
        }
        file.close();
        if (launch())
            return true;
        // launch copies nginx's own messages into m_error. Only a lost port is worth another try,
        // as a bad configuration would fail the same way again.
        if (!m_error.contains(QStringLiteral("Address already in use")))
            return false;
    }
    return false;
}

// Needs the folders and the nginx.conf that startWith writes. On failure m_error holds the reason
// and no process is left in m_process.
bool NginxServer::launch()
{
    const QString program = nginxProgram();
    if (program.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed (scripts/install-deps installs it)");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -e sends messages from before the configuration is read to the same error log that is quoted
    // on failure.
    m_process->start(program, {QStringLiteral("-p"), m_dir.path() + QLatin1Char('/'), QStringLiteral("-c"),
                               m_dir.filePath(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                               m_dir.filePath(QStringLiteral("logs/error.log"))});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("nginx did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // Ready once both servers accept a connection; gone when the configuration or a port was refused.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        QTcpSocket tls;
        QTcpSocket plain;
        tls.connectToHost(QHostAddress::LocalHost, m_port);
        plain.connectToHost(QHostAddress::LocalHost, m_plainPort);
        // A TCP connection is enough to show that a port is listening, so no TLS handshake is
        // made.
        if (tls.waitForConnected(200) && plain.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    // Gives a process that is ending a moment to exit and deliver its last output.
    m_process->waitForFinished(100);
    QFile log(m_dir.filePath(QStringLiteral("logs/error.log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("nginx did not come up on ports %1 and %2: %3 %4")
                  .arg(m_port)
                  .arg(m_plainPort)
                  .arg(QString::fromLocal8Bit(m_process->readAll()), QString::fromLocal8Bit(log.readAll().right(2000)));
    // Comes after the message is built, because stop discards m_process along with its unread
    // output.
    stop();
    return false;
}

// Can be called repeatedly, since m_process is null afterwards. The log files stay, so requests
// still works on them.
void NginxServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // SIGTERM is nginx's fast shutdown: the master ends its workers, then itself.
        m_process->terminate();
        // Waits up to 5 seconds for an orderly end, then kills and waits up to 2 more, so the
        // process can be reaped before its QProcess is destroyed.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

#endif

} // namespace OsaTest
