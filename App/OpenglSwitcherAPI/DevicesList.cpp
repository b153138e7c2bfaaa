#include "OpenglInitializer.h"

#include "DevicesListScan.h"
#include "DevicesListValidatorsFile.h"
#include "DownloadAddresses.h"
#include "DownloadLimits.h"
#include "LogRecords.h"
#include "RegularFile.h"
#include "platform/Names.h"

#include <OglManager.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>

// The problem device list: its download, its cache beside its validators, and the match of the
// renderer name against it.

namespace Zephra::App {

namespace {

const QString kDevicesListFileName = QString::fromLatin1(Names::DevicesList);
constexpr int kDevicesListTimeoutMs = 2000;
// Whether a check of this process took its list from the server, also when the cache already held
// it (the same bytes again, or a 304), which leaves the cache file's time as it was. The one answer
// to where this run's list came from: the diagnostics report it too.
std::atomic<bool> g_listFromServer{false};

constexpr qint64 kScanBlockBytes = 64 * 1024;

enum class ListFile { Opened, Absent, Refused };

// Opens a list for reading; the file is closed unless it was opened.
ListFile openList(QFile& file)
{
    const QString path = file.fileName();
    // Only a regular file is a list: a FIFO planted under its name would block the start for good.
    FileStamp stamp;
    if (!openRegularFile(file, path, &stamp)) {
        // Anything else under the name counts as no file there, and is left alone.
        if (plantedAt(path))
            reportNotRegular(path);
        return ListFile::Absent;
    }
    // A list over the cap would cost every start its time and memory, offline too: it is no list.
    const qint64 cap = maximumDevicesListBytes();
    if (stamp.size > cap) {
        OSA_LOG(LogRecords::CachedListOverCap)
            << "Problem device list " << QDir::toNativeSeparators(path).toStdString()
            << " ignored: larger than " << cap << " bytes";
        file.close();
        return ListFile::Refused;
    }
    return ListFile::Opened;
}

// Opens the cached list, or else the one in the working directory, which the file is then renamed
// to. Only a cache that cannot be opened sends the check there: one over the cap is no list at all.
bool openDevicesList(QFile& file)
{
    const ListFile cache = openList(file);
    if (cache != ListFile::Absent)
        return cache == ListFile::Opened;
    file.setFileName(kDevicesListFileName);
    return openList(file) == ListFile::Opened;
}

// Whether the file at path already holds exactly these bytes, compared block by block; *stamp is
// then the file's.
bool holdsBytes(const QString& path, const QByteArray& bytes, FileStamp* stamp)
{
    QFile file;
    if (!openRegularFile(file, path, stamp) || stamp->size != bytes.size())
        return false;
    QByteArray block(int(kScanBlockBytes), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < bytes.size()) {
        const qint64 read = file.read(block.data(), kScanBlockBytes);
        if (read <= 0 || read > bytes.size() - offset
            || std::memcmp(block.constData(), bytes.constData() + offset, std::size_t(read)) != 0)
            return false;
        offset += read;
    }
    return file.atEnd();
}

// Replaces the cache and its validators with the downloaded list and the answer's validators unless
// they hold them already; true when the cache then holds those bytes, false with *error otherwise.
bool refreshCache(const QString& path, const QByteArray& downloaded, const DevicesListValidators& validators,
                  QString* error)
{
    FileStamp stamp;
    // Rewriting the same list would only cost the start its flush to disk.
    if (holdsBytes(path, downloaded, &stamp)) {
        if (validatorsForCache(path) != validators)
            keepValidators(path, stamp, validators);
        return true;
    }
    // The old validators go first: a crash after this leaves a cache without validators, whose next
    // request is a plain one. Validators that outlive it anyway no longer match the new file's stamp.
    removeFileName(devicesListValidatorsPath(path));
    // Written beside and renamed over the old list, so an interrupted write leaves a whole file.
    if (!replaceRegularFile(path, downloaded, &stamp, error))
        return false;
    keepValidators(path, stamp, validators);
    return true;
}

} // namespace

DevicesListFetch downloadDevicesList()
{
    downloadServerReachable();
    const QString& url = devicesListUrl();
    const QString cachePath = devicesListPath();
    // The validators of the cached list, when they still belong to it, make the request conditional.
    FileStamp cacheStamp;
    const DevicesListValidators conditions = validatorsForCache(cachePath, &cacheStamp);
    DevicesListFetch fetch = fetchDevicesList(QUrl(url, QUrl::TolerantMode), maximumDevicesListBytes(),
                                              kDevicesListTimeoutMs, conditions);
    // The server vouched for the cached bytes the validators belong to: those, and no other, are the list.
    if (fetch.notModified && !readCacheOfStamp(cachePath, cacheStamp, maximumDevicesListBytes(), &fetch.body)) {
        fetch.notModified = false;
        fetch.body.clear();
        fetch.failure = QStringLiteral("HTTP 304 Not Modified, but the cached list changed meanwhile");
    }
    if (fetch.overCap) {
        OSA_LOG(LogRecords::DownloadedListOverCap)
            << "Problem device list from " << url.toStdString() << " ignored: larger than "
            << maximumDevicesListBytes() << " bytes";
        fetch.body.clear();
    } else if (!fetch.failure.isEmpty()) {
        OSA_LOG(LogRecords::ListFetchFailed)
            << "Problem device list download from " << url.toStdString() << " failed: " << fetch.failure.toStdString();
        fetch.body.clear();
    }
    return fetch;
}

QString devicesListPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return dir + QDir::separator() + kDevicesListFileName;
}

QStringList readDevicesList(QFile& file)
{
    QStringList entries;
    if (!openDevicesList(file))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().simplified();
        // The whole line is decoded: the QByteArray overload would stop at an embedded NUL.
        entries.append(QString::fromUtf8(line.constData(), line.size()));
    }
    file.close();
    return entries;
}

bool isDeviceSupported(const QByteArray& downloaded)
{
    return isDeviceSupported(downloaded, {}, false);
}

bool isDeviceSupported(const QByteArray& downloaded, const DevicesListValidators& validators, bool notModified)
{
    QFile file(devicesListPath());
    // Bytes a 304 vouched for were read from the cache itself, which therefore stays as it is.
    QString cacheError;
    const bool cached = !downloaded.isEmpty() && (notModified || refreshCache(file.fileName(), downloaded, validators, &cacheError));
    // The download is the list to decide from, also when the cache cannot hold it (a full or
    // read-only data folder): a stale cache must not overrule what the server just said. It is not
    // read back. One over the cap is left to the file's own test, which refuses it.
    const bool fromDownload = !downloaded.isEmpty() && downloaded.size() <= maximumDevicesListBytes();
    if (!downloaded.isEmpty() && !cached) {
        OSA_LOG(LogRecords::ListNotCached)
            << "Problem device list from " << devicesListUrl().toStdString() << " not cached in "
            << QDir::toNativeSeparators(file.fileName()).toStdString() << ": "
            << (cacheError.isEmpty() ? std::string("it cannot be written") : cacheError.toStdString())
            << "; this start decides from the download";
    }
    // The server's answer is this run's list also when the cache cannot hold it, and when the cache
    // holds it only for its own test to refuse it (one over the cap).
    if (fromDownload || cached)
        g_listFromServer.store(true);
    const bool fromFile = !fromDownload && openDevicesList(file);

    const QString renderer = QString::fromStdString(Ogl::OglManager::GetInstance().GetRenderer());
    DevicesListScan scan(renderer);
    if (fromDownload) {
        scan.feed(downloaded.constData(), downloaded.size());
    } else if (fromFile) {
        QByteArray block(int(kScanBlockBytes), Qt::Uninitialized);
        qint64 read = 0;
        while ((read = file.read(block.data(), kScanBlockBytes)) > 0 && scan.feed(block.constData(), read)) {
        }
        file.close();
    }
    if (!scan.finish())
        return true;
    // Which entry listed the device is what support needs to know: a blank line lists every device.
    OSA_LOG(LogRecords::DeviceListed)
        << "Renderer \"" << renderer.toStdString() << "\" is listed by line " << scan.matchedLine()
        << " of the problem device list: \"" << scan.matchedEntry().toStdString() << "\"";
    return false;
}

bool devicesListFromServerThisRun()
{
    return g_listFromServer.load();
}

DevicesListSummary summarizeDevicesList(const QString& renderer)
{
    DevicesListSummary summary;
    QFile file(devicesListPath());
    if (!openDevicesList(file))
        return summary;
    summary.found = true;
    DevicesListScan scan(renderer);
    bool scanning = true;
    char last = '\n';
    QByteArray block(int(kScanBlockBytes), Qt::Uninitialized);
    qint64 read = 0;
    // Counted and matched as the bytes go by: a list of millions of blank lines is no list of strings here.
    while ((read = file.read(block.data(), kScanBlockBytes)) > 0) {
        summary.entries += int(std::count(block.constData(), block.constData() + read, '\n'));
        last = block[int(read - 1)];
        scanning = scanning && scan.feed(block.constData(), read);
    }
    if (last != '\n')
        ++summary.entries;
    if (scan.finish()) {
        summary.matchedLine = scan.matchedLine();
        summary.matchedEntry = scan.matchedEntry();
    }
    return summary;
}

} // namespace Zephra::App
