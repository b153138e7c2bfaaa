#include "StartupExpectations.h"

#include <LogRecords.h>
#include <ScenarioRunner.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace LogRecords = Zephra::App::LogRecords;
using namespace StartupTest;

namespace {

// Something another local user, or a crash, left under a name the check reads or writes, where Qt's
// own open would block on a FIFO or write through a link.
struct PlantCase
{
    const char* name;
    bool inWorkingFolder;  // the working folder's "DevicesList"; otherwise a file of the data folder
    const char* fileName;
    bool fifo;             // a FIFO; otherwise a link to a file elsewhere
};

class PlantedFile : public ::testing::TestWithParam<PlantCase>
{
};

// The start neither hangs nor writes through the name: what was planted stays as it was, counts as
// absent, and a WARNING names it.
TEST_P(PlantedFile, IsLeftAloneAndCountsAsAbsent)
{
    const PlantCase& c = GetParam();
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
    const QString folder = c.inWorkingFolder ? runner.workDir() : runner.dataLocation();
    const QString path = folder + QLatin1Char('/') + QLatin1String(c.fileName);
    const QString outside = runner.rootDir() + QStringLiteral("/outside.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched\n");
    }
    if (c.fifo)
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    else
        ASSERT_TRUE(QFile::link(outside, path));

    // Offline and with a failing probe, so that the check reads the list and writes its record.
    const OsaTest::ScenarioResult result = runner.run(checkArgs(1, QStringLiteral("level:2"), {QStringLiteral("cancel")}), 30000);
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Failed"));

    QStringList planted;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("line")).toInt() == LogRecords::NotARegularFile.line)
            planted << log.value(QStringLiteral("text")).toString();
    }
    EXPECT_EQ(planted, QStringList{QDir::toNativeSeparators(path) + QStringLiteral(" ignored: not a regular file")})
        << result.transcript().toStdString();
    const QFileInfo after(path);
    EXPECT_TRUE(c.fifo ? !after.isFile() && after.exists() : after.isSymLink()) << "what was planted was replaced";
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("untouched\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedFile,
    ::testing::Values(PlantCase{"CacheFifo", false, "DevicesList", true},
                      PlantCase{"WorkingFolderListFifo", true, "DevicesList", true},
                      PlantCase{"CheckRecordFifo", false, "OpenglCheck.json", true},
                      PlantCase{"CheckRecordLink", false, "OpenglCheck.json", false}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

} // namespace
