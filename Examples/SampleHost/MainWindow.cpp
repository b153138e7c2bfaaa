/*
 * Lays out a GL view above two labels, one for the OpenGL in use and one for text set by the
 * caller. The view knows its GL strings only once its context exists, so the first label holds a
 * placeholder until the signal arrives.
 */
#include "MainWindow.h"

#include "GlView.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Sample Host"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_view = new GlView(central);
    m_glInfo = new QLabel(tr("OpenGL: not started yet"), central);
    m_glInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_implementation = new QLabel(central);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_glInfo);
    layout->addWidget(m_implementation);
    setCentralWidget(central);

    connect(m_view, &GlView::glInfoKnown, this, [this](const QString& version, const QString& renderer) {
        m_glInfo->setText(tr("OpenGL version: %1\nRenderer: %2").arg(version, renderer));
    });
}

void MainWindow::setImplementationText(const QString& text)
{
    m_implementation->setText(text);
}
