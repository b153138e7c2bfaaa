/*
 * Builds the modal error window and words it for one error type and strategy. The constructor
 * creates the widgets through Ui and stores what the texts depend on; setSuggestion() then picks
 * the buttons and hides what the remedy does not need; the final texts are written only in
 * showEvent(), when linkStyle may have been set from a style sheet. The caller runs the dialog and
 * reads isSoftwareOpenglChecked() afterwards, which also answers for a hidden check box. The
 * widgets are children in the dialog's tree, so Ui holds plain pointers and frees nothing.
 */
#include "OpenglErrorDialog.h"

#include "ICustomizationManager.h"
#include "ILinksManager.h"
#include "LayoutController.h"
#include "StyleHint.h"
#include "ZFrame.h"
#include "ZVBoxLayout.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

using Zephra::App::ICustomizationManager;
using Zephra::App::ILinksManager;
using Zephra::App::InitializationStrategy;
using Zephra::App::OpenglErrorType;
using Zephra::App::OpenglSuggestion;

namespace {

// W is named by the caller and P is deduced, so a frame or the dialog itself can be the parent.
// The parent owns the result; the object name lets style sheets and findChild() find it.
template <typename W, typename P>
W* createNamed(P* parent, const char* objectName)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

ZFrame* createFrame(QWidget* parent, const char* objectName)
{
    auto* frame = new ZFrame(parent, QFlags<Qt::WindowType>());
    frame->setObjectName(QLatin1String(objectName));
    return frame;
}

void fillFlatLayout(QWidget* widget)
{
    auto* layout = new ZVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->autoFill();
}

void makeLinkLabel(QLabel* label)
{
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

} // namespace

// Holds the widgets by role; they belong to the dialog's widget tree, not to this structure.
struct OpenglErrorDialog::Ui
{
    explicit Ui(OpenglErrorDialog* dialog);

    OpenglErrorDialog* self;
    // Members are initialised in the order declared here, whatever the order of the initialiser
    // list. contentFrame has to stay before its labels and linksFrame before its two, since each
    // is passed on as a parent; moving a field would also move its widget on screen, as the
    // layouts follow creation order.
    ZFrame* contentFrame;
    QLabel* description;
    QLabel* suggestion;
    ZFrame* linksFrame;
    QLabel* urlDescriptionsLabel;
    QLabel* downloadDriverLink;
    QCheckBox* useSoftwareOpenGL;
    QDialogButtonBox* buttonBox;
};

OpenglErrorDialog::Ui::Ui(OpenglErrorDialog* dialog)
    : self(dialog)
    , contentFrame(createFrame(dialog, "contentFrame"))
    , description(createNamed<QLabel>(contentFrame, "description"))
    , suggestion(createNamed<QLabel>(contentFrame, "suggestion"))
    , linksFrame(createFrame(contentFrame, "linksFrame"))
    , urlDescriptionsLabel(createNamed<QLabel>(linksFrame, "urlDescriptionsLabel"))
    , downloadDriverLink(createNamed<QLabel>(linksFrame, "downloadDriverLink"))
    , useSoftwareOpenGL(createNamed<QCheckBox>(contentFrame, "useSoftwareOpenGL"))
    , buttonBox(createNamed<QDialogButtonBox>(dialog, "buttonBox"))
{
    // The layouts take the widgets in as they were created above, the dialog adding none itself.
    fillFlatLayout(self);
    fillFlatLayout(contentFrame);
    fillFlatLayout(linksFrame);

    Util::installLayoutController(buttonBox);
    Util::installLayoutController(self);

    self->setModal(true);
    makeLinkLabel(description);
    makeLinkLabel(suggestion);
    urlDescriptionsLabel->setWordWrap(true);
    downloadDriverLink->setOpenExternalLinks(true);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);

    // The context is named by hand so that these strings are found under the same class name as
    // those of the dialog's tr() calls.
    self->setWindowTitle(QCoreApplication::translate("OpenglErrorDialog", "Incompatible OpenGL version"));
    urlDescriptionsLabel->setText(QCoreApplication::translate(
        "OpenglErrorDialog", "Click the link below to download and install the latest driver."));
    downloadDriverLink->setText(QCoreApplication::translate("OpenglErrorDialog", "Download driver"));
    useSoftwareOpenGL->setText(QCoreApplication::translate("OpenglErrorDialog", "Use software OpenGL"));
}

OpenglErrorDialog::OpenglErrorDialog(QWidget* parent, const std::shared_ptr<ICustomizationManager>& customization,
                                     const std::shared_ptr<ILinksManager>& links, const OpenglErrorType& errorType,
                                     const InitializationStrategy& strategy)
    : QDialog(parent, Qt::WindowFlags())
    , ui(std::make_unique<Ui>(this))
    , linkStyle()
    , customization(customization)
    , links(links)
    , errorType(errorType)
    , strategy(strategy)
{
    // Checked from the start, so a user who just presses Ok agrees to the software implementation,
    // and the box still reads as checked when setSuggestion() has hidden it.
    ui->useSoftwareOpenGL->setChecked(true);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Defined here, where Ui is complete: unique_ptr cannot delete a type that the header only
// declares.
OpenglErrorDialog::~OpenglErrorDialog() = default;

// Call it before the dialog is shown, and once per dialog, as nothing here shows a hidden check
// box again. The strategy passed in decides only whether that box is offered; the wording follows
// the one given to the constructor, so callers pass the same value to both.
void OpenglErrorDialog::setSuggestion(OpenglSuggestion suggestion, InitializationStrategy strategy)
{
    switch (suggestion) {
    case OpenglSuggestion::UpdateDriver:
        ui->buttonBox->setStandardButtons(QDialogButtonBox::Ok);
        // setStandardButtons() replaces the buttons, so the Ok button is looked up after it; a
        // pointer from before would be stale.
        Util::applyStyleHint(ui->buttonBox->button(QDialogButtonBox::Ok), QStringLiteral("activeButton"));
        ui->linksFrame->show();
        ui->useSoftwareOpenGL->hide();
        break;
    case OpenglSuggestion::SwitchToSoftware:
        ui->buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        Util::applyStyleHint(ui->buttonBox->button(QDialogButtonBox::Ok), QStringLiteral("activeButton"));
        Util::applyStyleHint(ui->buttonBox->button(QDialogButtonBox::Cancel), QStringLiteral("rejectButton"));
        ui->linksFrame->hide();
        // Under Strict there is no opting out by the box: Ok means switch and Cancel means do not.
        // Otherwise the box stays visible, and Ok with the box cleared also declines.
        if (strategy == InitializationStrategy::Strict)
            ui->useSoftwareOpenGL->hide();
        break;
    case OpenglSuggestion::ContactSupport:
        ui->buttonBox->setStandardButtons(QDialogButtonBox::Ok);
        Util::applyStyleHint(ui->buttonBox->button(QDialogButtonBox::Ok), QStringLiteral("activeButton"));
        ui->linksFrame->hide();
        ui->useSoftwareOpenGL->hide();
        break;
    }
}

bool OpenglErrorDialog::isSoftwareOpenglChecked() const
{
    return ui->useSoftwareOpenGL->isChecked();
}

void OpenglErrorDialog::showEvent(QShowEvent* event)
{
    // One pass of arg() maps the values to %1, %2, %3 by number and never re-reads what it put in,
    // so a value that itself holds "%2" stays as it is.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"%3\">%2</a>")
                             .arg(links->getLink(Zephra::App::DriverUpdateGuideLinkId),
                                  QObject::tr("Download driver"), linkStyle);
    ui->downloadDriverLink->setText(link);
    updateTexts(errorType, strategy);
    setFixedSize(size());
    QDialog::showEvent(event);
}

void OpenglErrorDialog::updateTexts(const OpenglErrorType& errorType, const InitializationStrategy& strategy)
{
    QString headline;
    QString detail;
    const QString contact = QString::fromStdString(customization->supportContact());
    // The link target keeps the whole contact while the visible text loses the prefix:
    // "mailto:NAME" is displayed as "NAME". The match is case-sensitive, so "MAILTO:" would stay
    // visible.
    const auto contactLine = [&]() {
        const QString visibleContact = QString(contact).remove(QStringLiteral("mailto:"), Qt::CaseSensitive);
        return tr("Please contact <a href=\"%1\" style=\"%2\">%3</a> to solve this problem.")
            .arg(contact, linkStyle, visibleContact);
    };

    // The strategy is looked at first because the same error reads differently: UnsupportedVersion
    // under Strict says that the program needs a download, otherwise it suggests trying the
    // software implementation.
    if (strategy == InitializationStrategy::Strict) {
        switch (errorType) {
        case OpenglErrorType::OutdatedDriver:
            headline = tr("Update your graphics card driver to improve performance");
            detail = tr("Click the link below to update your graphics card driver. After installing the driver, "
                        "disable the Use software OpenGL implementation option in the Preferences/");
            break;
        case OpenglErrorType::UnsupportedVersion:
            headline = tr("Lumetra cannot start because your system does not support the necessary OpenGL version");
            detail = tr("The program needs to download the software openGL implementation to run on your computer.");
            break;
        case OpenglErrorType::DamagedRenderer:
            headline = tr("Lumetra cannot start because your OpenGL renderer is damaged");
            detail = tr("The program needs to download the software OpenGL implementation to run on your computer.");
            break;
        case OpenglErrorType::ProblemDevice:
            headline = tr("Download software OpenGL implementation to improve the stability of work?");
            detail = tr("Your graphics card driver can cause problems with the launch of the program.");
            break;
        case OpenglErrorType::UnknownError:
            headline = tr("Lumetra cannot start because of an unknown OpenGL error");
            detail = contactLine();
            break;
        }
    } else {
        switch (errorType) {
        case OpenglErrorType::OutdatedDriver:
            headline = tr("Obsolete or incompatible OpenGL version detected.");
            detail = tr("Application may not function properly.");
            break;
        case OpenglErrorType::UnsupportedVersion:
            headline = tr("Obsolete or incompatible OpenGL version detected.");
            detail = tr("Try using software OpenGL implementation.");
            break;
        // The start-up check assigns these two only under Strict, so there is no wording for them
        // here and both labels would be blank.
        case OpenglErrorType::DamagedRenderer:
        case OpenglErrorType::ProblemDevice:
            break;
        case OpenglErrorType::UnknownError:
            headline = tr("Unknown OpenGL error has been detected.");
            detail = contactLine();
            break;
        }
    }

    ui->description->setText(headline);
    ui->suggestion->setText(detail);
}
