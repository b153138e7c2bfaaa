#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

class QApplication;

namespace OsaScenario {

// One mode of the scenario host ("check", "switch", ...), chosen by the first argument.
using ScenarioMain = int (*)(QApplication& app, const QStringList& args);

// A mode registers itself from its own source file with a static ScenarioRegistration.
struct ScenarioRegistration
{
    ScenarioRegistration(const char* name, ScenarioMain main);
};

ScenarioMain findScenario(const QString& name);
QStringList scenarioNames();

// Writes one JSON object as one line on stdout, flushed at once; safe from any thread.
void emitLine(const QJsonObject& line);
void emitError(const QString& message);

// Command line helpers: options are "--name value" pairs and bare "--flag"s.
QString optionValue(const QStringList& args, const QString& name, const QString& fallback = {});
QStringList optionValues(const QStringList& args, const QString& name);
bool hasFlag(const QStringList& args, const QString& name);

// Loads a module from the application directory, as the Windows loader does with a software
// "opengl32.dll" placed there; on Windows the loader has usually taken it already. Returns an
// empty string on success, else what went wrong.
QString loadAppModule(const QString& name);

} // namespace OsaScenario
