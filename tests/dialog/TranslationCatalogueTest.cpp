/*
 * Checks two Qt translation files against the texts lupdate extracts from the sources at the time
 * of the run. main takes the two file paths, the lupdate program and its arguments from the
 * command line into globals, which must be filled before the tests start. Each test runs lupdate
 * into a temporary file and parses it into a set of context and source pairs. The tests then
 * compare sets, so order and repeated entries in a file play no part.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

QString committedCatalogue;
QString testTranslation;
QString lupdate;
QStringList lupdateArguments;

struct Message
{
    QString context;
    QString source;
    bool operator==(const Message& other) const { return context == other.context && source == other.source; }
};

// The second hash takes another seed because XOR of two equal hashes is 0: with one seed, each
// message whose context equals its source would land on the same value.
uint qHash(const Message& message, uint seed = 0)
{
    return ::qHash(message.context, seed) ^ ::qHash(message.source, seed + 1);
}

// Pairs each source element with the name element read last, so a context's name has to precede
// its messages. A file that fails to open or parse is recorded as a test failure, and whatever was
// read so far is still returned.
QSet<Message> messagesOf(const QString& path)
{
    QSet<Message> messages;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            messages.insert({context, xml.readElementText()});
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

std::string describe(const QSet<Message>& messages)
{
    std::string text;
    for (const Message& message : messages)
        text += "\n  [" + message.context.toStdString() + "] " + message.source.toStdString();
    return text;
}

QSet<Message> extractedNow()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess process;
    // The argument list is copied first, since << would otherwise append -ts and this run's path
    // to the global that the next call reads.
    process.start(lupdate, QStringList(lupdateArguments) << QStringLiteral("-ts") << fresh);
    EXPECT_TRUE(process.waitForFinished(50000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return messagesOf(fresh);
}

} // namespace

TEST(TranslationCatalogue, CommittedCatalogueHoldsExactlyTheTextsOfTheSources)
{
    const QSet<Message> now = extractedNow();
    const QSet<Message> committed = messagesOf(committedCatalogue);
    // Without this check, an extraction that yields nothing would agree with an empty catalogue.
    EXPECT_FALSE(now.isEmpty());
    // subtract() changes the set it is called on, so each difference is taken from a copy.
    EXPECT_TRUE(QSet<Message>(now).subtract(committed).isEmpty())
        << "missing from translations/OpenglSwitcherAPI.ts (build update_translations):"
        << describe(QSet<Message>(now).subtract(committed));
    EXPECT_TRUE(QSet<Message>(committed).subtract(now).isEmpty())
        << "no longer in the sources:" << describe(QSet<Message>(committed).subtract(now));
}

TEST(TranslationCatalogue, EveryTestTranslationIsALibraryTextInTheSameContext)
{
    const QSet<Message> now = extractedNow();
    const QSet<Message> translated = messagesOf(testTranslation);
    QSet<QString> contexts;
    for (const Message& message : translated)
        contexts.insert(message.context);
    // The set must match exactly; QString() stands for messages whose context name is empty.
    EXPECT_EQ(contexts, (QSet<QString>{QString(), QStringLiteral("OpenglErrorDialog"), QStringLiteral("QObject"),
                                       QStringLiteral("OpenglSwitchHelper")}));
    EXPECT_TRUE(QSet<Message>(translated).subtract(now).isEmpty())
        << "not a text of the library in that context:" << describe(QSet<Message>(translated).subtract(now));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // Counted after InitGoogleTest, which removes its own flags from argv, so the positions below
    // hold.
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CATALOGUE TEST_TS LUPDATE [LUPDATE_ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    committedCatalogue = QString::fromLocal8Bit(argv[1]);
    testTranslation = QString::fromLocal8Bit(argv[2]);
    lupdate = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i)
        lupdateArguments << QString::fromLocal8Bit(argv[i]);
    return RUN_ALL_TESTS();
}
