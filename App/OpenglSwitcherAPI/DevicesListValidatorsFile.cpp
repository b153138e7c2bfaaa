/*
 * Ties a server's validators to one exact state of the cache file through a text record on disk.
 * keepValidators writes the record with the stamp its caller passes; validatorsForCache parses it
 * back and compares that stamp with a fresh one. The stamp it hands out can then go to
 * readCacheOfStamp, which refuses a cache that has changed in between. Nothing is held in memory
 * between calls, so the stamp is what links them.
 */
#include "DevicesListValidatorsFile.h"

#include "platform/Names.h"

#include <QFile>
#include <QFileInfo>

namespace Zephra::App {

namespace {

const QByteArray kHeading = "DevicesList validators 1";
const QByteArray kSizeKey = "cache-size";
const QByteArray kModifiedKey = "cache-modified-us";
const QByteArray kEtagKey = "etag";
const QByteArray kLastModifiedKey = "last-modified";
// Far above what two header values and two numbers take: anything larger was not written by us.
constexpr qint64 kMaximumFileBytes = 8 * 1024;

struct Record
{
    FileStamp cacheStamp;
    DevicesListValidators validators;
};

bool parseNumber(const QByteArray& text, qint64* number)
{
    bool ok = false;
    *number = text.toLongLong(&ok);
    return ok;
}

// On false the record may be partly filled, so the caller must discard it.
bool readRecord(const QString& path, Record* record)
{
    QFile file;
    FileStamp stamp;
    if (!openRegularFile(file, path, &stamp) || stamp.size > kMaximumFileBytes)
        return false;
    const QByteArray text = file.read(kMaximumFileBytes);
    file.close();
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != kHeading)
        return false;
    bool haveSize = false;
    bool haveModified = false;
    for (const QByteArray& line : lines) {
        // The first ": " splits the line, so a time such as 19:20:01 stays whole: in a
        // "last-modified: " line the colon is at 13 and the value starts at 15. The heading has no
        // separator and is skipped here.
        const int colon = line.indexOf(": ");
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        // When a key is repeated the later number counts, and a malformed one makes the whole
        // record fail.
        if (key == kSizeKey)
            haveSize = parseNumber(value, &record->cacheStamp.size) && record->cacheStamp.size >= 0;
        else if (key == kModifiedKey)
            haveModified = parseNumber(value, &record->cacheStamp.modifiedUsecs);
        else if (key == kEtagKey && DevicesListValidators::isUsable(value))
            record->validators.etag = value;
        else if (key == kLastModifiedKey && DevicesListValidators::isUsable(value))
            record->validators.lastModified = value;
    }
    return haveSize && haveModified && !record->validators.isEmpty();
}

} // namespace

QString devicesListValidatorsPath(const QString& cachePath)
{
    return QFileInfo(cachePath).absolutePath() + QLatin1Char('/') + QLatin1String(Names::DevicesListValidators);
}

DevicesListValidators validatorsForCache(const QString& cachePath, FileStamp* cacheStamp)
{
    const FileStamp stamp = regularFileStamp(cachePath);
    // Set even when no validators are returned.
    if (cacheStamp)
        *cacheStamp = stamp;
    Record record;
    if (!stamp.isValid() || !readRecord(devicesListValidatorsPath(cachePath), &record) || record.cacheStamp != stamp)
        return {};
    return record.validators;
}

bool keepValidators(const QString& cachePath, const FileStamp& cacheStamp, const DevicesListValidators& validators)
{
    const QString path = devicesListValidatorsPath(cachePath);
    const bool etag = DevicesListValidators::isUsable(validators.etag);
    const bool lastModified = DevicesListValidators::isUsable(validators.lastModified);
    // With nothing usable to keep, an earlier record must go too.
    if (!cacheStamp.isValid() || (!etag && !lastModified))
        return removeFileName(path);
    QByteArray text = kHeading + '\n';
    text += kSizeKey + ": " + QByteArray::number(cacheStamp.size) + '\n';
    text += kModifiedKey + ": " + QByteArray::number(cacheStamp.modifiedUsecs) + '\n';
    // isUsable has ruled out line feeds, so a value cannot start another line of the record.
    if (etag)
        text += kEtagKey + ": " + validators.etag + '\n';
    if (lastModified)
        text += kLastModifiedKey + ": " + validators.lastModified + '\n';
    return replaceRegularFile(path, text);
}

bool readCacheOfStamp(const QString& cachePath, const FileStamp& cacheStamp, qint64 cap, QByteArray* bytes)
{
    QFile file;
    FileStamp stamp;
    if (!openRegularFile(file, cachePath, &stamp) || stamp != cacheStamp || stamp.size > cap)
        return false;
    *bytes = file.read(stamp.size);
    file.close();
    // A short read counts as failure, though *bytes has already been overwritten.
    return bytes->size() == stamp.size;
}

} // namespace Zephra::App
