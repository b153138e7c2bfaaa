#include "DialogTestSupport.h"

#include <OpenglSwitcherBranding.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QTranslator>

#include <memory>

using namespace OsaDialogTest;
using Zephra::App::InitializationStrategy;
using Zephra::App::OpenglErrorType;
using Zephra::App::OpenglSuggestion;

namespace {

// This program was built with opengl_switcher_add_branding(NAME "Acme Modeler & Co."), the way a host
// builds itself: the catalogue is generated, compiled and linked in, and one call installs it.
struct BrandingCase
{
    const char* name;
    OpenglErrorType type;
    InitializationStrategy strategy;
    const char* description;  // what the running dialog shows as its headline
};

void PrintTo(const BrandingCase& c, std::ostream* out)
{
    *out << c.name;
}

class BrandedDialog : public testing::TestWithParam<BrandingCase>
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenglSwitcherBranding::install()); }

    Services services;
};

namespace {

// The description the dialog shows once it runs; the dialog is then closed.
QString descriptionShownBy(OpenglErrorDialog& dialog)
{
    QString shown;
    execWith(dialog, [&shown](QDialog& running) {
        shown = running.findChild<QLabel*>(QStringLiteral("description"))->text();
        running.reject();
    });
    return shown;
}

} // namespace

TEST_P(BrandedDialog, ShowsTheHostsNameWhereTheTextNamesTheProduct)
{
    const BrandingCase& c = GetParam();
    OpenglErrorDialog dialog(nullptr, services.customization, services.links, c.type, c.strategy);
    dialog.setSuggestion(OpenglSuggestion::SwitchToSoftware, c.strategy);
    EXPECT_EQ(descriptionShownBy(dialog).toStdString(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrandedDialog,
    testing::Values(
        BrandingCase{"UnsupportedVersion", OpenglErrorType::UnsupportedVersion, InitializationStrategy::Strict,
                     "Acme Modeler & Co. cannot start because your system does not support the necessary OpenGL version"},
        BrandingCase{"DamagedRenderer", OpenglErrorType::DamagedRenderer, InitializationStrategy::Strict,
                     "Acme Modeler & Co. cannot start because your OpenGL renderer is damaged"},
        BrandingCase{"UnknownError", OpenglErrorType::UnknownError, InitializationStrategy::Strict,
                     "Acme Modeler & Co. cannot start because of an unknown OpenGL error"},
        // A text that does not name the product is not in the catalogue and keeps its source form.
        BrandingCase{"TextWithoutTheName", OpenglErrorType::UnsupportedVersion, InitializationStrategy::Tolerant,
                     "Obsolete or incompatible OpenGL version detected."}),
    [](const auto& info) { return std::string(info.param.name); });

// A branded host that also installs the library's catalogue of the user's language, before the
// branding or after it: the translated text names the host's product, whichever came first.
struct TranslatedBrandingCase
{
    const char* name;
    const char* language;
    bool catalogueFirst;      // the language's catalogue is installed before the branding
    const char* description;
};

void PrintTo(const TranslatedBrandingCase& c, std::ostream* out)
{
    *out << c.name;
}

class BrandedTranslatedDialog : public testing::TestWithParam<TranslatedBrandingCase>
{
protected:
    Services services;
};

TEST_P(BrandedTranslatedDialog, ShowsTheHostsNameInTheTranslatedText)
{
    const TranslatedBrandingCase& c = GetParam();
    // Removed from the application again when the test ends, so that the next row starts in English.
    auto catalogue = std::make_unique<QTranslator>();
    ASSERT_TRUE(catalogue->load(QLocale(QString::fromLatin1(c.language)), QStringLiteral("OpenglSwitcherAPI"),
                                QStringLiteral("_"), QStringLiteral(OSA_CATALOGUES_DIR)));
    if (c.catalogueFirst) {
        ASSERT_TRUE(QCoreApplication::installTranslator(catalogue.get()));
        ASSERT_TRUE(OpenglSwitcherBranding::install());
    } else {
        ASSERT_TRUE(OpenglSwitcherBranding::install());
        ASSERT_TRUE(QCoreApplication::installTranslator(catalogue.get()));
    }
    OpenglErrorDialog dialog(nullptr, services.customization, services.links, OpenglErrorType::UnsupportedVersion,
                             InitializationStrategy::Strict);
    EXPECT_EQ(descriptionShownBy(dialog).toStdString(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, BrandedTranslatedDialog,
    testing::Values(
        TranslatedBrandingCase{"GermanAfterTheBranding", "de", false,
                               "Acme Modeler & Co. kann nicht gestartet werden, weil Ihr System die erforderliche "
                               "OpenGL-Version nicht unterstützt"},
        TranslatedBrandingCase{"GermanBeforeTheBranding", "de", true,
                               "Acme Modeler & Co. kann nicht gestartet werden, weil Ihr System die erforderliche "
                               "OpenGL-Version nicht unterstützt"},
        TranslatedBrandingCase{"JapaneseAfterTheBranding", "ja", false,
                               "お使いのシステムは必要な OpenGL バージョンに対応していないため、Acme Modeler & Co. を起動できません"},
        TranslatedBrandingCase{"JapaneseBeforeTheBranding", "ja", true,
                               "お使いのシステムは必要な OpenGL バージョンに対応していないため、Acme Modeler & Co. を起動できません"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
