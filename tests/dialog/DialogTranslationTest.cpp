/*
 * Shows the dialog with a test translation installed and checks which translation entry each text
 * comes from. The fixture installs the translator before a test builds its dialog, and show()
 * collects texts in two phases: those set at construction and those written when the dialog
 * appears. The "XX:" strings differ between entries, so a text looked up under the wrong context
 * or source string is noticed.
 */
#include "DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>

using namespace OsaDialogTest;
using Zephra::App::InitializationStrategy;
using Zephra::App::OpenglErrorType;
using Zephra::App::OpenglSuggestion;

namespace {

// Installs the test translation for one test and removes it again, so other tests see source texts.
struct TranslatedDialog : testing::Test
{
    // installTranslator does not take ownership, so the translator lives in the fixture, which
    // outlasts the dialogs built by its tests.
    QTranslator translator;
    Services services;

    void SetUp() override
    {
        ASSERT_TRUE(translator.load(QStringLiteral(OSA_TEST_QM))) << OSA_TEST_QM;
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    }
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    struct Texts
    {
        // The first four are read before the dialog is shown, the last three afterwards. The link
        // label is read in both phases because its text is replaced on show.
        QString title, urlDescription, linkBeforeShow, checkbox, linkAfterShow, description, suggestion;
    };

    // Must run after SetUp, since the window texts are translated while the dialog is being
    // constructed.
    Texts show(OpenglErrorType type, InitializationStrategy strategy)
    {
        OpenglErrorDialog dialog(nullptr, services.customization, services.links, type, strategy);
        dialog.setSuggestion(OpenglSuggestion::UpdateDriver, strategy);
        dialog.setProperty("linkStyle", QStringLiteral("color: teal"));
        Texts texts;
        texts.title = dialog.windowTitle();
        texts.urlDescription = dialog.findChild<QLabel*>("urlDescriptionsLabel")->text();
        texts.linkBeforeShow = dialog.findChild<QLabel*>("downloadDriverLink")->text();
        texts.checkbox = dialog.findChild<QCheckBox*>("useSoftwareOpenGL")->text();
        Watchdog watchdog;
        dialog.show();
        texts.linkAfterShow = dialog.findChild<QLabel*>("downloadDriverLink")->text();
        texts.description = dialog.findChild<QLabel*>("description")->text();
        texts.suggestion = dialog.findChild<QLabel*>("suggestion")->text();
        dialog.hide();
        return texts;
    }
};

} // namespace

// The same label is translated twice: its plain text at construction comes from the dialog's
// context, the anchor text built on show from QObject's. The %2 in the address is part of the data
// and must come through unfilled.
TEST_F(TranslatedDialog, WindowTextsComeFromTheDialogContextAndTheLinkTextFromQObject)
{
    const Texts texts = show(OpenglErrorType::UnsupportedVersion, InitializationStrategy::Strict);
    EXPECT_EQ(texts.title, "XX: Inkompatible OpenGL-Version");
    EXPECT_EQ(texts.urlDescription, "XX: Klicken Sie auf den Link unten.");
    EXPECT_EQ(texts.linkBeforeShow, "XX: Treiber (Dialog)");
    EXPECT_EQ(texts.checkbox, "XX: Software-OpenGL verwenden");
    EXPECT_EQ(texts.linkAfterShow, "<a href=\"https://drivers.example/guide?os=linux&page=%2\" style=\"color: teal\">"
                                   "XX: Treiber herunterladen</a>");
    EXPECT_EQ(texts.description, "XX: Version nicht unterstuetzt");
    EXPECT_EQ(texts.suggestion, "XX: kleines o");
}

// "grosses O" here and "kleines o" in the test above belong to source texts that differ only in
// "OpenGL" against "openGL". Unifying that spelling in the dialog would lose one of the two
// translations.
TEST_F(TranslatedDialog, CatalogueTextsAreSeparateSourceTextsInTheDialogContext)
{
    EXPECT_EQ(show(OpenglErrorType::DamagedRenderer, InitializationStrategy::Strict).suggestion, "XX: grosses O");
    const Texts outdated = show(OpenglErrorType::OutdatedDriver, InitializationStrategy::Strict);
    EXPECT_EQ(outdated.description, "XX: Grafiktreiber aktualisieren");
    EXPECT_EQ(outdated.suggestion, "XX: Treiber aktualisieren, dann Option abschalten");
}

// The translation puts style before href, the reverse of the source text, and has its own wording
// around the link. This result is only possible if the sentence is translated first and numbered
// placeholders are filled afterwards.
TEST_F(TranslatedDialog, ContactLineIsTranslatedWholeBeforeItsPlaceholdersAreFilled)
{
    const Texts texts = show(OpenglErrorType::UnknownError, InitializationStrategy::Tolerant);
    EXPECT_EQ(texts.description, "XX: Unbekannter OpenGL-Fehler.");
    EXPECT_EQ(texts.suggestion,
              "XX: <a style=\"color: teal\" href=\"mailto:help@lumetra.example\">help@lumetra.example</a> hilft weiter.");
}
