/*
 * Converts a ProbeAnswer to compact JSON and back, with one set of key names for both directions.
 * Reading checks the required fields before it touches the caller's answer, so a refused text
 * leaves that answer as it was.
 */
#include "ProbeAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Zephra::Ogl {

namespace {

const QString kLevel = QStringLiteral("level");
const QString kVersion = QStringLiteral("version");
const QString kVendor = QStringLiteral("vendor");
const QString kRenderer = QStringLiteral("renderer");
const QString kLibrary = QStringLiteral("library");

} // namespace

QByteArray ProbeAnswer::toJson() const
{
    QJsonObject object{{kLevel, static_cast<int>(capability)},
                       {kVersion, QString::fromStdString(version)},
                       {kVendor, QString::fromStdString(vendor)},
                       {kRenderer, QString::fromStdString(renderer)}};
    if (!library.empty())
        object.insert(kLibrary, QString::fromStdString(library));
    // Compact JSON has no line breaks of its own, so the newline marks the end of the answer.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool ProbeAnswer::fromJson(const QByteArray& text, ProbeAnswer& answer)
{
    // Text that does not parse gives a null document, which the isObject() check below refuses.
    const QJsonDocument document = QJsonDocument::fromJson(text.trimmed());
    const QJsonObject object = document.object();
    const QJsonValue level = object.value(kLevel);
    if (!document.isObject() || !level.isDouble() || !object.value(kVersion).isString()
        || !object.value(kVendor).isString() || !object.value(kRenderer).isString())
        return false;
    // A number with a fraction, such as 1.5, becomes -1 here.
    const int value = level.toInt(-1);
    if (value < None || value > Gl4)
        return false;
    answer.capability = static_cast<OglCapability>(value);
    answer.version = object.value(kVersion).toString().toStdString();
    answer.vendor = object.value(kVendor).toString().toStdString();
    answer.renderer = object.value(kRenderer).toString().toStdString();
    // Optional: a missing key reads back as an empty string.
    answer.library = object.value(kLibrary).toString().toStdString();
    return true;
}

} // namespace Zephra::Ogl
