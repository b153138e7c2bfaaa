/*
 * Drives the dialog as a window: its widget tree, its buttons and visibility for each suggestion,
 * the ways it can be closed, and what is rebuilt on each show. Tests build a dialog through
 * DialogFixture, usually call setSuggestion, and then either run it with execWith, answering from
 * inside the event loop, or call show() directly and read the labels. Widgets are found by object
 * name, so those names are part of what is tested. Expectations on the services have to be set
 * before the dialog is shown, because showing it fetches the link and the contact.
 */
#include "DialogTestSupport.h"

#include "LayoutController.h"
#include "ZFrame.h"
#include "ZVBoxLayout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace OsaDialogTest;
using Zephra::App::InitializationStrategy;
using Zephra::App::OpenglErrorType;
using Zephra::App::OpenglSuggestion;
using testing::Return;

namespace {

// Searches the whole tree, so nested widgets are found too. A missing widget is recorded as a
// failure but null is still returned, as a function with a return value cannot use ASSERT; a
// caller that goes on to dereference it needs its own check to stop cleanly.
template <typename W = QWidget>
W* part(const QDialog& dialog, const char* name)
{
    auto* widget = dialog.findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Children that are not widgets, such as layouts, are skipped, so the result is the widget
// children in the order they were added.
QStringList namesOf(const QObjectList& objects)
{
    QStringList names;
    for (QObject* object : objects)
        if (object->isWidgetType())
            names << object->objectName();
    return names;
}

// A null layout gives an empty list. An item that holds no widget, such as a spacer, becomes "?",
// so an unexpected one breaks the comparison instead of passing unseen.
QStringList namesIn(const QLayout* layout)
{
    QStringList names;
    for (int i = 0; layout && i < layout->count(); ++i)
        names << (layout->itemAt(i)->widget() ? layout->itemAt(i)->widget()->objectName() : QStringLiteral("?"));
    return names;
}

QString hintOf(const QWidget* widget)
{
    return widget ? widget->property("styleHint").toString() : QStringLiteral("<none>");
}

struct DialogFixture : testing::Test
{
    Services services;
    // The error type and strategy given here are fixed at construction; setSuggestion later takes
    // its own strategy, and the two may differ.
    std::unique_ptr<OpenglErrorDialog> make(OpenglErrorType type = OpenglErrorType::OutdatedDriver,
                                            InitializationStrategy strategy = InitializationStrategy::Strict)
    {
        return std::make_unique<OpenglErrorDialog>(nullptr, services.customization, services.links, type, strategy);
    }
};

} // namespace

// Inspects the dialog before setSuggestion or show() is called, which is why the description and
// suggestion labels are still expected to be empty.
TEST_F(DialogFixture, ConstructionBuildsTheWidgetTreeInOrderWithItsSettings)
{
    auto dialog = make();

    EXPECT_EQ(namesOf(dialog->children()), (QStringList{"contentFrame", "buttonBox"}));
    auto* content = part<ZFrame>(*dialog, "contentFrame");
    auto* links = part<ZFrame>(*dialog, "linksFrame");
    // Stops the test here, since the lines below dereference both frames.
    ASSERT_TRUE(content && links);
    EXPECT_EQ(namesOf(content->children()),
              (QStringList{"description", "suggestion", "linksFrame", "useSoftwareOpenGL"}));
    EXPECT_EQ(namesOf(links->children()), (QStringList{"urlDescriptionsLabel", "downloadDriverLink"}));
    // Qt::Widget means the frames are embedded in the dialog and are not windows of their own.
    EXPECT_EQ(content->windowType(), Qt::Widget);
    EXPECT_EQ(links->windowType(), Qt::Widget);

    // Checked apart from the child lists above: those give the order of creation, these the order
    // on screen, and either can change without the other.
    EXPECT_EQ(namesIn(dialog->layout()), (QStringList{"contentFrame", "buttonBox"}));
    EXPECT_EQ(namesIn(content->layout()),
              (QStringList{"description", "suggestion", "linksFrame", "useSoftwareOpenGL"}));
    EXPECT_EQ(namesIn(links->layout()), (QStringList{"urlDescriptionsLabel", "downloadDriverLink"}));
    // The casts give the list one common element type, which the braced range needs.
    for (QWidget* holder : {static_cast<QWidget*>(dialog.get()), static_cast<QWidget*>(content),
                            static_cast<QWidget*>(links)})
        EXPECT_NE(qobject_cast<ZVBoxLayout*>(holder->layout()), nullptr) << holder->objectName().toStdString();
    for (ZFrame* frame : {content, links}) {
        EXPECT_EQ(frame->layout()->contentsMargins(), QMargins()) << frame->objectName().toStdString();
        EXPECT_EQ(frame->layout()->spacing(), 0) << frame->objectName().toStdString();
    }
    // Restricted to direct children because the button box has a controller of its own; a
    // recursive search would find that one and pass even if the dialog's were missing.
    EXPECT_NE(dialog->findChild<LayoutController*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    EXPECT_NE(part(*dialog, "buttonBox")->findChild<LayoutController*>(QString(), Qt::FindDirectChildrenOnly),
              nullptr);

    // Links can be followed by mouse and keyboard, but the exact comparison also rules out
    // selectable text.
    const auto linkFlags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    for (const char* name : {"description", "suggestion"}) {
        auto* label = part<QLabel>(*dialog, name);
        EXPECT_TRUE(label->wordWrap()) << name;
        EXPECT_TRUE(label->openExternalLinks()) << name;
        EXPECT_EQ(label->textInteractionFlags(), linkFlags) << name;
        EXPECT_EQ(label->text(), QString()) << name;
    }
    EXPECT_TRUE(part<QLabel>(*dialog, "urlDescriptionsLabel")->wordWrap());
    EXPECT_FALSE(part<QLabel>(*dialog, "urlDescriptionsLabel")->openExternalLinks());
    EXPECT_TRUE(part<QLabel>(*dialog, "downloadDriverLink")->openExternalLinks());
    EXPECT_FALSE(part<QLabel>(*dialog, "downloadDriverLink")->wordWrap());

    EXPECT_EQ(dialog->windowTitle(), "Incompatible OpenGL version");
    EXPECT_EQ(part<QLabel>(*dialog, "urlDescriptionsLabel")->text(),
              "Click the link below to download and install the latest driver.");
    EXPECT_EQ(part<QLabel>(*dialog, "downloadDriverLink")->text(), "Download driver");
    EXPECT_EQ(part<QCheckBox>(*dialog, "useSoftwareOpenGL")->text(), "Use software OpenGL");
    // The box starts ticked, so accepting without touching it means software OpenGL.
    EXPECT_TRUE(part<QCheckBox>(*dialog, "useSoftwareOpenGL")->isChecked());
    EXPECT_EQ(part<QDialogButtonBox>(*dialog, "buttonBox")->standardButtons(), QDialogButtonBox::Ok);

    EXPECT_TRUE(dialog->isModal());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::Dialog);
    EXPECT_EQ(dialog->property("linkStyle").toString(), QString());
    // Style sheets select by this class name and set linkStyle as a declared property, so renaming
    // the class or dropping the declaration would break rules such as the one tested further down.
    EXPECT_EQ(QString::fromLatin1(dialog->metaObject()->className()), "OpenglErrorDialog");
    EXPECT_EQ(dialog->metaObject()->superClass(), &QDialog::staticMetaObject);
    EXPECT_GE(dialog->metaObject()->indexOfProperty("linkStyle"), 0);
}

// The suggestion is a plain int so that rows can use values outside the enum. The dialog is built
// with constructedWith while setSuggestion receives strategy, which shows which of the two counts.
// A null cancelHint goes with rows that have no Cancel button; an empty okHint means the button
// carries no hint.
struct SuggestionCase
{
    const char* name;
    int suggestion;
    InitializationStrategy constructedWith;
    InitializationStrategy strategy;
    QDialogButtonBox::StandardButtons buttons;
    const char* okHint;
    const char* cancelHint;
    bool linksShown;
    bool checkboxShown;
};

void PrintTo(const SuggestionCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from DialogFixture.
class SuggestionTable : public DialogFixture, public testing::WithParamInterface<SuggestionCase>
{
};

constexpr auto Strict = InitializationStrategy::Strict;
constexpr auto Tolerant = InitializationStrategy::Tolerant;
// A strategy that is neither Strict nor Tolerant; its row expects the checkbox to be shown, as
// under Tolerant.
const auto Neither = static_cast<InitializationStrategy>(7);
const QDialogButtonBox::StandardButtons OkOnly = QDialogButtonBox::Ok;
const QDialogButtonBox::StandardButtons OkCancel = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;

// Suggestion 0 shows the links. Suggestion 1 adds Cancel and shows the checkbox unless the
// strategy passed to setSuggestion is Strict. Suggestion 2 shows neither. Values outside 0 to 2
// change nothing, so the dialog keeps its constructed state: a lone Ok without a hint, with links
// and checkbox both visible.
INSTANTIATE_TEST_SUITE_P(Cases, SuggestionTable, testing::Values(
    SuggestionCase{"UpdateDriverStrict", 0, Strict, Strict, OkOnly, "activeButton", nullptr, true, false},
    SuggestionCase{"UpdateDriverTolerant", 0, Tolerant, Tolerant, OkOnly, "activeButton", nullptr, true, false},
    SuggestionCase{"SwitchStrict", 1, Strict, Strict, OkCancel, "activeButton", "rejectButton", false, false},
    SuggestionCase{"SwitchTolerant", 1, Tolerant, Tolerant, OkCancel, "activeButton", "rejectButton", false, true},
    SuggestionCase{"SwitchOtherStrategy", 1, Neither, Neither, OkCancel, "activeButton", "rejectButton", false, true},
    SuggestionCase{"SwitchUsesTheArgumentNotTheStoredStrategy", 1, Strict, Tolerant, OkCancel, "activeButton",
                   "rejectButton", false, true},
    SuggestionCase{"SwitchArgumentStrictOverStoredTolerant", 1, Tolerant, Strict, OkCancel, "activeButton",
                   "rejectButton", false, false},
    SuggestionCase{"ContactSupportStrict", 2, Strict, Strict, OkOnly, "activeButton", nullptr, false, false},
    SuggestionCase{"ContactSupportTolerant", 2, Tolerant, Tolerant, OkOnly, "activeButton", nullptr, false, false},
    SuggestionCase{"OutOfRangeThree", 3, Strict, Strict, OkOnly, "", nullptr, true, true},
    SuggestionCase{"OutOfRangeNegative", -1, Tolerant, Tolerant, OkOnly, "", nullptr, true, true}),
    [](const testing::TestParamInfo<SuggestionCase>& info) { return std::string(info.param.name); });

TEST_P(SuggestionTable, ButtonsHintsAndVisibilityThenOkReadsTheCheckbox)
{
    const SuggestionCase& c = GetParam();
    auto dialog = make(OpenglErrorType::UnsupportedVersion, c.constructedWith);
    dialog->setSuggestion(static_cast<OpenglSuggestion>(c.suggestion), c.strategy);

    auto* box = part<QDialogButtonBox>(*dialog, "buttonBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    // standardButtons() does not report custom buttons, so the count is what would reveal an extra
    // one.
    EXPECT_EQ(box->buttons().size(), c.buttons.testFlag(QDialogButtonBox::Cancel) ? 2 : 1);
    EXPECT_EQ(hintOf(box->button(QDialogButtonBox::Ok)), QString::fromLatin1(c.okHint));
    if (c.cancelHint) {
        EXPECT_EQ(hintOf(box->button(QDialogButtonBox::Cancel)), QString::fromLatin1(c.cancelHint));
    }
    // Tests the first character, so rows with an empty hint are skipped; a button with a hint must
    // also have a style sheet.
    if (*c.okHint) {
        EXPECT_FALSE(box->button(QDialogButtonBox::Ok)->styleSheet().isEmpty());
    }

    // Sampled while the dialog runs, because isVisible() is false for all children once exec() has
    // returned and the dialog is hidden.
    bool shownLinks = false;
    bool shownCheckbox = false;
    bool checkedWhileShown = false;
    const int result = execWith(*dialog, [&](QDialog& shown) {
        shownLinks = part(shown, "linksFrame")->isVisible();
        shownCheckbox = part(shown, "useSoftwareOpenGL")->isVisible();
        checkedWhileShown = part<QCheckBox>(shown, "useSoftwareOpenGL")->isChecked();
        QTest::mouseClick(part<QDialogButtonBox>(shown, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(shownLinks, c.linksShown);
    EXPECT_EQ(shownCheckbox, c.checkboxShown);
    // Holds for the rows that hide the checkbox as well, so accepting under Strict still counts as
    // choosing software OpenGL.
    EXPECT_TRUE(checkedWhileShown);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(dialog->isSoftwareOpenglChecked());
}

// The untick must still be readable after the dialog has closed, since callers ask for the choice
// once exec() has returned.
TEST_F(DialogFixture, TolerantSwitchLetsTheUserUntickTheCheckbox)
{
    auto dialog = make(OpenglErrorType::UnsupportedVersion, Tolerant);
    dialog->setSuggestion(OpenglSuggestion::SwitchToSoftware, Tolerant);
    const int result = execWith(*dialog, [](QDialog& shown) {
        // Where a user clicks: on the box or its text, which need not fill the row the layout gives it.
        auto* checkbox = part<QCheckBox>(shown, "useSoftwareOpenGL");
        QTest::mouseClick(checkbox, Qt::LeftButton, {}, QRect(QPoint(), checkbox->sizeHint()).center());
        QTest::mouseClick(part<QDialogButtonBox>(shown, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dialog->isSoftwareOpenglChecked());
}

TEST_F(DialogFixture, StrictSwitchCancelRejects)
{
    auto dialog = make(OpenglErrorType::UnsupportedVersion, Strict);
    dialog->setSuggestion(OpenglSuggestion::SwitchToSoftware, Strict);
    const int result = execWith(*dialog, [](QDialog& shown) {
        QTest::mouseClick(part<QDialogButtonBox>(shown, "buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

// With escape set the dialog gets the Escape key, otherwise a window close event.
struct CloseCase
{
    int suggestion;
    bool escape;
};

class CloseTable : public DialogFixture, public testing::WithParamInterface<CloseCase>
{
};

INSTANTIATE_TEST_SUITE_P(Cases, CloseTable,
                         testing::Values(CloseCase{0, true}, CloseCase{1, true}, CloseCase{2, true},
                                         CloseCase{0, false}, CloseCase{1, false}, CloseCase{2, false}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             // The number keeps the names unique, as gtest requires: {1, true}
                             // becomes "Escape1" and {1, false} "CloseButton1".
                             return std::string(info.param.escape ? "Escape" : "CloseButton")
                                    + std::to_string(info.param.suggestion);
                         });

// Suggestions 0 and 2 offer no Cancel button, yet leaving by either way must still count as a
// rejection and not as Ok.
TEST_P(CloseTable, EscapeAndTheWindowCloseButtonReject)
{
    auto dialog = make(OpenglErrorType::UnsupportedVersion, Tolerant);
    dialog->setSuggestion(static_cast<OpenglSuggestion>(GetParam().suggestion), Tolerant);
    const bool escape = GetParam().escape;
    const int result = execWith(*dialog, [escape](QDialog& shown) {
        if (escape) {
            QTest::keyClick(&shown, Qt::Key_Escape);
        } else {
            // What the window system sends when the title bar's close button is pressed.
            QCloseEvent close;
            // Sent to the native window and not to the widget, so it takes the same path as a real
            // close request. That window exists only once the dialog is shown, which holds inside
            // this action.
            QCoreApplication::sendEvent(shown.windowHandle(), &close);
        }
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DialogFixture, DriverLinkTakesLink73AndTheStyleSetBeforeTheShow)
{
    // Two fetches for two shows: neither construction nor the change of style in between may ask
    // for the link.
    EXPECT_CALL(*services.links, getLink(Zephra::App::DriverUpdateGuideLinkId)).Times(2)
        .WillRepeatedly(Return(kDriverGuide));
    auto dialog = make();
    dialog->setSuggestion(OpenglSuggestion::UpdateDriver, Strict);
    ASSERT_TRUE(dialog->setProperty("linkStyle", QStringLiteral("color: #0a64c8; text-decoration: none")));
    Watchdog watchdog;

    dialog->show();
    auto* link = part<QLabel>(*dialog, "downloadDriverLink");
    const QString first = QStringLiteral("<a href=\"https://drivers.example/guide?os=linux&page=%2\""
                                         " style=\"color: #0a64c8; text-decoration: none\">Download driver</a>");
    EXPECT_EQ(link->text(), first);

    dialog->setProperty("linkStyle", QStringLiteral("color: red"));
    // Gives an update queued by the property change a chance to run before the text is checked;
    // the link is meant to change on the next show and not before.
    QCoreApplication::processEvents();
    EXPECT_EQ(link->text(), first);

    // Hiding and showing again rebuilds the link, which now picks up the red style.
    dialog->hide();
    dialog->show();
    EXPECT_EQ(link->text(), QStringLiteral("<a href=\"https://drivers.example/guide?os=linux&page=%2\""
                                           " style=\"color: red\">Download driver</a>"));
    dialog->hide();
}

// ContactSupport hides the links frame, but the label inside it is still rebuilt on show. An empty
// address is inserted as it is, giving an empty href and not the plain construction text.
TEST_F(DialogFixture, DriverLinkIsBuiltWhenItsFrameIsHiddenAndTakesValuesUnchanged)
{
    ON_CALL(*services.links, getLink(Zephra::App::DriverUpdateGuideLinkId)).WillByDefault(Return(QString()));
    auto dialog = make();
    dialog->setSuggestion(OpenglSuggestion::ContactSupport, Strict);
    Watchdog watchdog;
    dialog->show();
    EXPECT_EQ(part<QLabel>(*dialog, "downloadDriverLink")->text(), "<a href=\"\" style=\"\">Download driver</a>");
    dialog->hide();
}

// The rule is applied when the widget is polished, and that has to happen before the link and the
// contact line are built. In the other order both would carry an empty style on the first show.
TEST_F(DialogFixture, StyleSheetPropertyRuleSetsTheLinkStyleBeforeTheFirstShow)
{
    auto dialog = make(OpenglErrorType::UnknownError, Tolerant);
    dialog->setStyleSheet(QStringLiteral("OpenglErrorDialog { qproperty-linkStyle: \"color: green\"; }"));
    Watchdog watchdog;
    dialog->show();
    EXPECT_EQ(dialog->property("linkStyle").toString(), "color: green");
    EXPECT_TRUE(part<QLabel>(*dialog, "downloadDriverLink")->text().contains("style=\"color: green\""));
    EXPECT_TRUE(part<QLabel>(*dialog, "suggestion")->text().contains("style=\"color: green\""));
    dialog->hide();
}

TEST_F(DialogFixture, EveryShowFetchesLinkAndTextsAgainAndFixesTheSize)
{
    // Each WillOnce answers one show in turn, so a text cached from the first show would still say
    // "first" in the second round, and a surplus fetch would exceed Times(2).
    EXPECT_CALL(*services.links, getLink(Zephra::App::DriverUpdateGuideLinkId)).Times(2)
        .WillOnce(Return(QStringLiteral("https://first.example")))
        .WillOnce(Return(QStringLiteral("https://second.example")));
    EXPECT_CALL(*services.customization, supportContact()).Times(2)
        .WillOnce(Return("mailto:first@lumetra.example"))
        .WillOnce(Return("mailto:second@lumetra.example"));
    auto dialog = make(OpenglErrorType::UnknownError, Strict);
    dialog->setSuggestion(OpenglSuggestion::ContactSupport, Strict);
    // The labels are looked up once and read after both runs, so a show must update these widgets
    // and not replace them.
    auto* link = part<QLabel>(*dialog, "downloadDriverLink");
    auto* detail = part<QLabel>(*dialog, "suggestion");

    for (const char* expected : {"first", "second"}) {
        const int result = execWith(*dialog, [](QDialog& shown) {
            EXPECT_FALSE(shown.windowFlags() & Qt::WindowContextHelpButtonHint);
            // Minimum and maximum both equal to the current size mean that the user cannot resize
            // the window.
            EXPECT_EQ(shown.minimumSize(), shown.size());
            EXPECT_EQ(shown.maximumSize(), shown.size());
            shown.accept();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(link->text().contains(QStringLiteral("https://%1.example").arg(expected))) << expected;
        EXPECT_TRUE(detail->text().contains(QStringLiteral(">%1@lumetra.example<").arg(expected))) << expected;
    }
}

// With the size fixed, a label cut off at the bottom could not be uncovered by enlarging the
// window, so each one must get the height its text needs.
TEST_F(DialogFixture, TheFixedSizeStillShowsTheWholeMessage)
{
    auto dialog = make(OpenglErrorType::OutdatedDriver, Strict);
    dialog->setSuggestion(OpenglSuggestion::UpdateDriver, Strict);
    Watchdog watchdog;
    dialog->show();
    // Lets pending layout work finish, so that the heights measured below are final.
    QCoreApplication::processEvents();
    for (const char* name : {"description", "suggestion", "urlDescriptionsLabel", "downloadDriverLink"}) {
        auto* label = part<QLabel>(*dialog, name);
        // A wrapped text needs more height the narrower it is, so the need is computed for the
        // width the label really got; sizeHint() steps in when heightForWidth() gives no positive
        // value.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()) > 0
                                       ? label->heightForWidth(label->width()) : label->sizeHint().height())
            << name << " " << label->width() << "x" << label->height();
    }
    dialog->hide();
}
