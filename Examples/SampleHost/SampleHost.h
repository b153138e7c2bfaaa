#pragma once

#include <QStringList>

// One run of the sample host: the start-up check, a switch when the user accepted one, then the
// main window. Returns the process exit code.
int runSampleHost(const QStringList& arguments);
