/*
 * Compares the headline and suggestion texts of the shown dialog with literal expectations. One
 * table walks error types and strategies, the other varies the support contact and link style
 * inside the contact sentence. Both go through showOnce, which builds a new dialog from the given
 * services, shows it without running exec() and copies the two labels. Expectations on the
 * services must therefore be in place before showOnce is called.
 */
#include "DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace OsaDialogTest;
using Zephra::App::InitializationStrategy;
using Zephra::App::OpenglErrorType;
using Zephra::App::OpenglSuggestion;
using testing::Return;

namespace {

struct Shown
{
    QString description;
    QString suggestion;
};

Shown showOnce(Services& services, int errorType, InitializationStrategy strategy, const QString& linkStyle = {})
{
    // The cast lets the tables pass numbers outside the range of ordinary error types, such as -1
    // and 5, which must give empty texts.
    OpenglErrorDialog dialog(nullptr, services.customization, services.links, static_cast<OpenglErrorType>(errorType),
                             strategy);
    // The suggestion is ContactSupport for all rows, yet the expected texts differ, so they follow
    // from the error type and strategy and not from this argument.
    dialog.setSuggestion(OpenglSuggestion::ContactSupport, strategy);
    if (!linkStyle.isEmpty())
        dialog.setProperty("linkStyle", linkStyle);
    Watchdog watchdog;
    // The two labels are filled during show(), so they can be read right after it; before the
    // first show they are empty.
    dialog.show();
    Shown shown{dialog.findChild<QLabel*>("description")->text(), dialog.findChild<QLabel*>("suggestion")->text()};
    dialog.hide();
    return shown;
}

const InitializationStrategy Strict = InitializationStrategy::Strict;
const InitializationStrategy Tolerant = InitializationStrategy::Tolerant;
// A strategy equal to neither constant above. The rows using it expect the same texts as Tolerant,
// so only Strict is a case of its own.
const InitializationStrategy Neither = static_cast<InitializationStrategy>(2);

// The contact appears twice: whole in the href, and without its mailto: prefix in the visible
// text. The style is empty because the Catalogue tests set no link style.
const char* const kContactLine =
    "Please contact <a href=\"mailto:help@lumetra.example\" style=\"\">help@lumetra.example</a> to solve this problem.";

struct TextCase
{
    int errorType;
    InitializationStrategy strategy;
    const char* description;
    const char* suggestion;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << "type " << c.errorType << " strategy " << static_cast<int>(c.strategy);
}

class Catalogue : public testing::TestWithParam<TextCase>
{
};

} // namespace

// Under Strict, types 1 and 2 have suggestions that differ in a single letter, "openGL" against
// "OpenGL", and must not be merged. Type 4 is the one that shows the contact line, under all three
// strategies. Type 3 has texts under Strict alone, and so does type 2 among the strategies listed
// for it.
INSTANTIATE_TEST_SUITE_P(Texts, Catalogue, testing::Values(
    TextCase{0, Strict, "Update your graphics card driver to improve performance",
             "Click the link below to update your graphics card driver. After installing the driver, disable the "
             "Use software OpenGL implementation option in the Preferences/"},
    TextCase{1, Strict, "Lumetra cannot start because your system does not support the necessary OpenGL version",
             "The program needs to download the software openGL implementation to run on your computer."},
    TextCase{2, Strict, "Lumetra cannot start because your OpenGL renderer is damaged",
             "The program needs to download the software OpenGL implementation to run on your computer."},
    TextCase{3, Strict, "Download software OpenGL implementation to improve the stability of work?",
             "Your graphics card driver can cause problems with the launch of the program."},
    TextCase{4, Strict, "Lumetra cannot start because of an unknown OpenGL error", kContactLine},
    TextCase{5, Strict, "", ""},
    TextCase{-1, Strict, "", ""},
    TextCase{0, Tolerant, "Obsolete or incompatible OpenGL version detected.", "Application may not function properly."},
    TextCase{1, Tolerant, "Obsolete or incompatible OpenGL version detected.", "Try using software OpenGL implementation."},
    TextCase{2, Tolerant, "", ""},
    TextCase{3, Tolerant, "", ""},
    TextCase{4, Tolerant, "Unknown OpenGL error has been detected.", kContactLine},
    TextCase{5, Tolerant, "", ""},
    TextCase{0, Neither, "Obsolete or incompatible OpenGL version detected.", "Application may not function properly."},
    TextCase{3, Neither, "", ""},
    TextCase{4, Neither, "Unknown OpenGL error has been detected.", kContactLine}));

TEST_P(Catalogue, TextsLetterForLetterAndTheContactFetchedOncePerShow)
{
    const TextCase& c = GetParam();
    Services services;
    // One fetch is required in all rows, including those whose texts do not contain the contact,
    // such as type 5 with both texts empty. Building the contact line only on demand would fail
    // those rows.
    EXPECT_CALL(*services.customization, supportContact()).Times(1).WillOnce(Return(kSupportContact));
    const Shown shown = showOnce(services, c.errorType, c.strategy);
    EXPECT_EQ(shown.description, QString::fromUtf8(c.description));
    EXPECT_EQ(shown.suggestion, QString::fromUtf8(c.suggestion));
}

namespace {

// An empty linkStyle makes showOnce leave the property untouched, so the expected style attribute
// is then empty too.
struct ContactCase
{
    const char* name;
    std::string contact;
    const char* linkStyle;
    const char* expected;
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class ContactLine : public testing::TestWithParam<ContactCase>
{
};

} // namespace

// The prefix is removed wherever it occurs, but only in lower case. The placeholder row guards the
// way values are inserted: its contact holds %2 and %3 and its style holds %3, and these must stay
// as they are. Filling the placeholders one after another would let a later value replace the
// marks brought in by an earlier one.
INSTANTIATE_TEST_SUITE_P(Cases, ContactLine, testing::Values(
    ContactCase{"MailtoStrippedFromTheVisibleText", "mailto:help@lumetra.example", "color: blue",
                "Please contact <a href=\"mailto:help@lumetra.example\" style=\"color: blue\">help@lumetra.example</a>"
                " to solve this problem."},
    ContactCase{"WebAddressUnchanged", "https://support.lumetra.example/ask", "",
                "Please contact <a href=\"https://support.lumetra.example/ask\" style=\"\">"
                "https://support.lumetra.example/ask</a> to solve this problem."},
    ContactCase{"CapitalMailtoKept", "MAILTO:help@lumetra.example", "",
                "Please contact <a href=\"MAILTO:help@lumetra.example\" style=\"\">MAILTO:help@lumetra.example</a>"
                " to solve this problem."},
    ContactCase{"EveryMailtoRemoved", "mailto:a@x.example,mailto:b@x.example", "",
                "Please contact <a href=\"mailto:a@x.example,mailto:b@x.example\" style=\"\">a@x.example,b@x.example</a>"
                " to solve this problem."},
    ContactCase{"PlaceholdersInTheValuesAreNotFilledAgain", "mailto:%2%3@x.example", "content: '%3'",
                "Please contact <a href=\"mailto:%2%3@x.example\" style=\"content: '%3'\">%2%3@x.example</a>"
                " to solve this problem."},
    ContactCase{"EmptyContact", "", "", "Please contact <a href=\"\" style=\"\"></a> to solve this problem."},
    ContactCase{"Utf8Contact", "mailto:hilfe@m\xc3\xbc" "nchen.example", "",
                "Please contact <a href=\"mailto:hilfe@m\xc3\xbcnchen.example\" style=\"\">hilfe@m\xc3\xbcnchen.example"
                "</a> to solve this problem."}),
    [](const testing::TestParamInfo<ContactCase>& info) { return std::string(info.param.name); });

TEST_P(ContactLine, UnderBothStrategies)
{
    const ContactCase& c = GetParam();
    for (InitializationStrategy strategy : {Strict, Tolerant}) {
        Services services;
        // Replaces the default set by the Services constructor, since the newest matching ON_CALL
        // wins.
        ON_CALL(*services.customization, supportContact()).WillByDefault(Return(c.contact));
        // Error type 4 is used because its suggestion is the contact line under Strict and
        // Tolerant alike.
        EXPECT_EQ(showOnce(services, 4, strategy, QString::fromUtf8(c.linkStyle)).suggestion,
                  QString::fromUtf8(c.expected))
            << "strategy " << static_cast<int>(strategy);
    }
}
