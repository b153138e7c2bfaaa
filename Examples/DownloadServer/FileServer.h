#pragma once

#include <QDir>
#include <QHash>
#include <QTcpServer>

class QTcpSocket;

// Serves the files below one folder over HTTP/1.1 (GET and HEAD, one request per connection).
// A path can be paced: its body is spread over a given time, or stops after a share of it so
// that a client's progress stays where it is.
class FileServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit FileServer(const QString& root, QObject* parent = nullptr);

    void setSpreadMs(const QString& path, int milliseconds) { m_spreadMs.insert(path, milliseconds); }
    void setStallPercent(const QString& path, int percent) { m_stallPercent.insert(path, percent); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void handle(QTcpSocket* socket);
    QString resolve(const QString& urlPath) const;
    void respond(QTcpSocket* socket, const QString& method, const QString& path);
    void sendBody(QTcpSocket* socket, const QByteArray& body, int spreadMs, int stallPercent);

    QDir m_root;
    QString m_canonicalRoot;
    QHash<QString, int> m_spreadMs;
    QHash<QString, int> m_stallPercent;
};
