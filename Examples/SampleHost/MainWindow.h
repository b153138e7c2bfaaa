#pragma once

#include <QMainWindow>

class GlView;
class QLabel;

// The sample host's window: a GL view and what it runs on.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    GlView* glView() const { return m_view; }

    // The switch restarts the host, so it must not go ahead while the user has work to lose.
    bool hasUnsavedWork() const { return m_unsavedWork; }
    void setUnsavedWork(bool unsaved) { m_unsavedWork = unsaved; }

    void setImplementationText(const QString& text);

private:
    GlView* m_view = nullptr;
    QLabel* m_implementation = nullptr;
    QLabel* m_glInfo = nullptr;
    bool m_unsavedWork = false;
};
