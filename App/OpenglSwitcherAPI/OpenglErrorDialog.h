/*
 * Declares a modal dialog that is configured in steps: construct it, call setSuggestion(), run it,
 * then ask isSoftwareOpenglChecked(). Its widgets sit behind a private Ui structure, so users of
 * the class need no widget headers.
 */
#pragma once

#include "OpenglErrorTypes.h"
#include "OpenglSwitcherAPI.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class ZFrame;

namespace Zephra::App {
class ICustomizationManager;
class ILinksManager;
}

// The modal window that reports an OpenGL problem and offers one remedy.
class OpenglErrorDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString linkStyle MEMBER linkStyle)

public:
    OpenglErrorDialog(QWidget* parent,
                      const std::shared_ptr<Zephra::App::ICustomizationManager>& customization,
                      const std::shared_ptr<Zephra::App::ILinksManager>& links,
                      const Zephra::App::OpenglErrorType& errorType,
                      const Zephra::App::InitializationStrategy& strategy);
    ~OpenglErrorDialog() override;

    void setSuggestion(Zephra::App::OpenglSuggestion suggestion, Zephra::App::InitializationStrategy strategy);
    bool isSoftwareOpenglChecked() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Ui;

    void updateTexts(const Zephra::App::OpenglErrorType& errorType,
                     const Zephra::App::InitializationStrategy& strategy);

    std::unique_ptr<Ui> ui;
    // Exposed as a property so that a style sheet can set it; it is CSS put into the style
    // attribute of the links.
    QString linkStyle;
    std::shared_ptr<Zephra::App::ICustomizationManager> customization;
    std::shared_ptr<Zephra::App::ILinksManager> links;
    // Copies of the constructor's arguments, read again when showEvent() writes the texts.
    Zephra::App::OpenglErrorType errorType;
    Zephra::App::InitializationStrategy strategy;
};
