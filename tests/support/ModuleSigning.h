#pragma once

#include <QByteArray>
#include <QString>

namespace OsaTest {

// What a maker's packing tool puts beside a module: the version 1 statement of the member's name,
// size, SHA-256 and release, signed with one of the testing build's keys ("first" and "second" are
// pinned, "unknown" is not), made at configure time in the build folder.
struct StatementFields
{
    QByteArray member = "opengl32software.dll";
    qint64 size = -1;          // -1: the module's own size
    QByteArray sha256;         // empty: the module's own digest
    quint64 release = 1;
};

QByteArray signedStatement(const QByteArray& module, const QString& keyName, const StatementFields& fields = {});

// A zip archive with the module as "opengl32software.dll" and, when not null, the statement as
// "opengl32software.dll.sig".
QByteArray moduleArchive(const QByteArray& module, const QByteArray& statement = QByteArray());

} // namespace OsaTest
