#pragma once

#include <QByteArray>

namespace OsaTest {

// The gzip form of data, as a server sends it with "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray& data);

// A small gzip stream that inflates to inflatedBytes copies of fill: a decompression bomb.
QByteArray gzipBomb(qint64 inflatedBytes, char fill = '\n');

} // namespace OsaTest
