/*
 * Builds one JSON report on the OpenGL state and returns it as indented JSON or as plain text
 * lines. CollectOpenglDiagnostics has collect gather the sections from the probe, the switch
 * helper, the check record, the settings and the devices list; plainText then reformats that same
 * object, so both formats come from the same data. The probe section is built first because the
 * devices list section needs its renderer name. A value that is not known travels as JSON null and
 * is printed as a dash.
 */
#include "OpenglSwitcherAPI.h"

#include "CheckRecord.h"
#include "ISettingsManager.h"
#include "ImplementationFiles.h"
#include "ModuleIntake.h"
#include "OpenglInitializer.h"
#include "OpenglSwitcherConfig.h"
#include "platform/Names.h"

#include <OglManager.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <exception>

namespace Zephra::App {

namespace {

// A value outside the three enumerators leaves the switch and is shown as its number, so the
// report still tells what was stored.
QString implementationName(OpenglImplementation implementation)
{
    switch (implementation) {
    case OpenglImplementation::None:
        return QStringLiteral("None");
    case OpenglImplementation::Software:
        return QStringLiteral("Software");
    case OpenglImplementation::System:
        return QStringLiteral("System");
    }
    return QString::number(static_cast<int>(implementation));
}

// plainText looks these three keys up by name for each file line, so a renamed key must change
// there too.
QJsonObject fileEntry(const QString& name, const QString& path, bool present)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("path"), path}, {QStringLiteral("present"), present}};
}

QJsonObject applicationFileEntry(const QString& name)
{
    return fileEntry(name, pathInApplicationDir(name), existsInApplicationDir(name));
}

QJsonObject probeSection()
{
    auto& probe = Ogl::OglManager::GetInstance();
    // Asked, not assumed: after InitializeOpengl this is the kept answer and creates nothing.
    try {
        // A failed probe is itself a finding, so no exception may end the report: it is dropped
        // here and the section is filled from GetProbeReport either way.
        probe.GetOglVersion();
    } catch (...) {
    }
    const Ogl::OglManager::ProbeReport report = probe.GetProbeReport();
    // The level is the capability as a plain number, the one probeOpenglCapability compares with
    // 3: a level of 2 fails the start-up probe, 3 passes it.
    return {{QStringLiteral("mode"), probeModeName(report.mode)},
            {QStringLiteral("milliseconds"), report.milliseconds},
            {QStringLiteral("level"), static_cast<int>(report.capability)},
            {QStringLiteral("version"), QString::fromStdString(report.version)},
            {QStringLiteral("vendor"), QString::fromStdString(report.vendor)},
            {QStringLiteral("renderer"), QString::fromStdString(report.renderer)},
            {QStringLiteral("failure"), QString::fromStdString(report.failure)}};
}

QJsonObject implementationSection()
{
    const QString downloaded = downloadedModulePath();
    // The first two files are looked up by name in the application directory; the downloaded
    // module comes with its own path, so its presence is tested on that path.
    return {{QStringLiteral("current"), implementationName(OpenglSwitchHelper::currentImplementation())},
            {QStringLiteral("requested"), implementationName(OpenglSwitchHelper::requestedImplementation())},
            {QStringLiteral("files"),
             QJsonArray{applicationFileEntry(activeModuleFileName()), applicationFileEntry(parkedModuleFileName()),
                        fileEntry(QStringLiteral("downloaded module"), downloaded, QFileInfo::exists(downloaded))}}};
}

QJsonObject devicesListSection(const std::string& renderer)
{
    // The file is not opened in this function; it only carries the path to QFileInfo.
    QFile file(devicesListPath());
    const QFileInfo cached(file.fileName());
    QString source = QStringLiteral("none");
    // The check itself knows whether it took the list from the server (a 304 leaves the file as it
    // was); the file's time cannot tell, since another instance may have written it meanwhile.
    if (cached.exists())
        source = devicesListFromServerThisRun() ? QStringLiteral("server") : QStringLiteral("cache");
    const DevicesListSummary list = summarizeDevicesList(QString::fromStdString(renderer));
    // The entry as support must read it: quoted, so that an empty one shows as "", with its line.
    const QString matched = QStringLiteral("line %1: \"%2\"").arg(list.matchedLine).arg(list.matchedEntry);
    QJsonObject section{{QStringLiteral("source"), source},
                        {QStringLiteral("path"), cached.absoluteFilePath()},
                        {QStringLiteral("entries"), list.entries},
                        {QStringLiteral("matched"), list.matchedLine == 0 ? QJsonValue() : QJsonValue(matched)}};
    // The key is left out altogether when there is no file. A modification time in the future
    // gives a negative age.
    if (cached.exists())
        section.insert(QStringLiteral("ageSeconds"), cached.lastModified().secsTo(QDateTime::currentDateTime()));
    return section;
}

QJsonObject recordSection()
{
    // Read once, so that all the fields below describe the same state of the record.
    const CheckRecord record = CheckRecord::read();
    auto time = [](const QDateTime& at) { return at.isValid() ? QJsonValue(at.toString(Qt::ISODateWithMs)) : QJsonValue(); };
    // The reason counts only with a valid failure time, and the milliseconds only with a probe
    // mode; otherwise null is reported, so that a default value is not taken for a recorded one.
    return {{QStringLiteral("path"), CheckRecord::path()},
            {QStringLiteral("lastFailureReason"), record.lastFailureAt.isValid() ? QJsonValue(record.lastFailureReason) : QJsonValue()},
            {QStringLiteral("lastFailureAt"), time(record.lastFailureAt)},
            {QStringLiteral("probeMode"), record.probeMode.isEmpty() ? QJsonValue() : QJsonValue(record.probeMode)},
            {QStringLiteral("probeMilliseconds"), record.probeMode.isEmpty() ? QJsonValue() : QJsonValue(record.probeMilliseconds)},
            {QStringLiteral("probedAt"), time(record.probedAt)}};
}

QJsonObject collect(const std::shared_ptr<ISettingsManager>& settings)
{
    // Must come before the report is put together: its renderer is what the devices list is
    // searched for at the end.
    const QJsonObject probe = probeSection();
    const std::string failureCountKey = Names::FailureCountKey;
    // The failure count is null when the settings hold no such key, which differs from a stored 0.
    // qVersion() names the Qt loaded at run time and QT_VERSION_STR the one compiled against; the
    // two may differ.
    return {{QStringLiteral("library"),
             QJsonObject{{QStringLiteral("version"), QStringLiteral(OPENGL_SWITCHER_VERSION)},
                         {QStringLiteral("qt"), QString::fromLatin1(qVersion())},
                         {QStringLiteral("qtBuiltWith"), QStringLiteral(QT_VERSION_STR)}}},
            {QStringLiteral("probe"), probe},
            {QStringLiteral("implementation"), implementationSection()},
            {QStringLiteral("failureCount"),
             settings->contains(failureCountKey) ? QJsonValue(settings->getInt(failureCountKey, 0)) : QJsonValue()},
            {QStringLiteral("record"), recordSection()},
            {QStringLiteral("devicesList"), devicesListSection(probe.value(QStringLiteral("renderer")).toString().toStdString())}};
}

// A control character in a value (a renderer name, a planted record) would start a line of its own
// or reach the terminal as a command; it is written as JSON writes it. Backslashes stay, so that a
// Windows path reads as one.
QString escapedControls(const QString& text)
{
    QString escaped;
    // Only a lower bound: an escaped character takes two or six places instead of one.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // Lets through everything but the control ranges 0x00 to 0x1f, 0x7f and 0x80 to 0x9f.
        // Surrogate halves lie far above these, so characters outside the basic plane pass
        // unchanged.
        if (code >= 0x20 && code != 0x7f && !(code >= 0x80 && code < 0xa0)) {
            escaped += c;
            continue;
        }
        switch (code) {
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
            break;
        }
    }
    return escaped;
}

QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("-");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QJsonValue::Double:
        // Twelve significant digits keep whole numbers out of exponent form: 1234567 prints as
        // such, where the default of six would give 1.23457e+06.
        return QString::number(value.toDouble(), 'g', 12);
    default:
        // Arrays and objects would also land here and, having no string value, print as a dash;
        // plainText takes them apart before calling.
        return value.toString().isEmpty() ? QStringLiteral("-") : escapedControls(value.toString());
    }
}

// One "section.key: value" line per field, the sections in reading order; the file list gives one
// line per file.
QString plainText(const QJsonObject& report)
{
    QStringList lines{QStringLiteral("OpenGL diagnostics")};
    for (const QString& name : {QStringLiteral("probe"), QStringLiteral("implementation"), QStringLiteral("failureCount"),
                                QStringLiteral("record"), QStringLiteral("devicesList"), QStringLiteral("library")}) {
        const QJsonValue section = report.value(name);
        // The failure count is a bare value and not an object, so it gets a single line without a
        // field name, such as "failureCount: 2".
        if (!section.isObject()) {
            lines << name + QStringLiteral(": ") + textOf(section);
            continue;
        }
        const QJsonObject fields = section.toObject();
        // QJsonObject keeps its keys sorted, so the fields appear in alphabetical order and not in
        // the order in which the sections list them.
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            if (!field.value().isArray()) {
                lines << name + QLatin1Char('.') + field.key() + QStringLiteral(": ") + textOf(field.value());
                continue;
            }
            for (const QJsonValue& entry : field.value().toArray()) {
                const QJsonObject file = entry.toObject();
                lines << name + QLatin1Char('.') + field.key() + QLatin1Char('.')
                             + file.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                             + (file.value(QStringLiteral("present")).toBool() ? QStringLiteral("present")
                                                                              : QStringLiteral("absent"))
                             + QStringLiteral(" (") + escapedControls(file.value(QStringLiteral("path")).toString())
                             + QLatin1Char(')');
            }
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

// The settings pointer must not be null, since collect calls through it directly. The call may run
// the probe if nothing has asked for the OpenGL version yet.
QString CollectOpenglDiagnostics(const std::shared_ptr<ISettingsManager>& settings, DiagnosticsFormat format)
{
    const QJsonObject report = collect(settings);
    if (format == DiagnosticsFormat::Json)
        return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented));
    return plainText(report);
}

} // namespace Zephra::App
