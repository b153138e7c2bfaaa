/*
 * Turns the command line into a running file server. Pacing is set before the server listens, and
 * the port is published only after that, so a script that waits for the port file can connect at
 * once. Wrong usage found here ends with 2, a failed listen or port file with 1.
 */
#include "FileServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

#include <cstdio>

// Splits "PATH:NUMBER"; false when the form is wrong.
static bool pathAndNumber(const QString& value, QString& path, int& number)
{
    // Splitting at the last colon lets the path hold colons itself: "/a:b.zip:500" gives
    // "/a:b.zip" and 500. Without a colon the index is -1, which the test below refuses, as it
    // does an empty path.
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    number = value.mid(colon + 1).toInt(&ok);
    path = value.left(colon);
    return colon > 0 && ok && path.startsWith(QLatin1Char('/'));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the files of a folder on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Folder to serve."), QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port into this file once listening."),
                                      QStringLiteral("file"));
    const QCommandLineOption spread(QStringLiteral("spread"),
                                    QStringLiteral("Spread the body of PATH over MS milliseconds."),
                                    QStringLiteral("path:ms"));
    const QCommandLineOption stall(QStringLiteral("stall"),
                                   QStringLiteral("Send PERCENT of the body of PATH, then nothing more."),
                                   QStringLiteral("path:percent"));
    parser.addOptions({root, port, portFile, spread, stall});
    // Prints the help or an error for an unknown option and ends the program by itself in those
    // cases.
    parser.process(app);

    if (!parser.isSet(root)) {
        std::fprintf(stderr, "--root is required\n");
        return 2;
    }
    FileServer server(parser.value(root));
    // The option may be repeated; for the same path the later value replaces the earlier one. The
    // path must be given in decoded form, since requests are looked up that way.
    for (const QString& value : parser.values(spread)) {
        QString path;
        int ms = 0;
        if (!pathAndNumber(value, path, ms)) {
            std::fprintf(stderr, "bad --spread value: %s\n", qPrintable(value));
            return 2;
        }
        server.setSpreadMs(path, ms);
    }
    for (const QString& value : parser.values(stall)) {
        QString path;
        int percent = 0;
        if (!pathAndNumber(value, path, percent)) {
            std::fprintf(stderr, "bad --stall value: %s\n", qPrintable(value));
            return 2;
        }
        server.setStallPercent(path, percent);
    }
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    if (parser.isSet(portFile)) {
        QFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(portFile)));
            return 1;
        }
        // serverPort is the real port even when 0 was asked for. The file is closed, and so
        // flushed, at the end of this block.
        file.write(QByteArray::number(server.serverPort()) + '\n');
    }
    std::printf("listening on http://127.0.0.1:%u\n", server.serverPort());
    // Output into a pipe is buffered and exec does not return while serving, so without the flush
    // a reader would wait for this line.
    std::fflush(stdout);
    return app.exec();
}
