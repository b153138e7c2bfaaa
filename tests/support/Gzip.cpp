/*
 * Compresses byte arrays in memory with zlib. One stream object holds the deflate state and the
 * output gathered so far; both functions feed it, mark the final piece as last and then take the
 * result, which is empty when zlib could not be set up.
 */
#include "Gzip.h"

#include <zlib.h>

namespace OsaTest {

namespace {

class GzipStream
{
public:
    GzipStream()
    {
        // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
        m_ok = deflateInit2(&m_stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~GzipStream() { deflateEnd(&m_stream); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Drains deflate through a 64 KiB buffer: a full buffer may mean that more output waits, and
    // the last piece must go on until Z_STREAM_END, or the trailer would be missing.
    void add(const QByteArray& data, bool last)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        m_stream.avail_in = static_cast<uInt>(data.size());
        char buffer[1 << 16];
        int result = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            result = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            m_out.append(buffer, static_cast<int>(sizeof buffer - m_stream.avail_out));
        } while (m_ok && (m_stream.avail_out == 0 || (last && result != Z_STREAM_END)));
    }
    QByteArray result() const { return m_ok ? m_out : QByteArray(); }

private:
    z_stream m_stream{};
    QByteArray m_out;
    bool m_ok = false;
};

} // namespace

QByteArray gzipped(const QByteArray& data)
{
    GzipStream stream;
    stream.add(data, true);
    return stream.result();
}

QByteArray gzipBomb(qint64 inflatedBytes, char fill)
{
    GzipStream stream;
    const QByteArray block(1 << 20, fill);
    // Feeds one 1 MiB block repeatedly, so the inflated data is never held whole. For 2.5 MiB it
    // adds two full blocks, then 512 KiB marked as last.
    for (qint64 done = 0; done < inflatedBytes;) {
        const qint64 part = qMin<qint64>(block.size(), inflatedBytes - done);
        done += part;
        stream.add(part == block.size() ? block : block.left(static_cast<int>(part)), done >= inflatedBytes);
    }
    return stream.result();
}

} // namespace OsaTest
