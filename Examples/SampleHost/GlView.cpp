/*
 * Clears the view with OpenGL and then paints a panel over it with QPainter, naming the driver's
 * version and renderer. Qt runs initializeGL before the first paintGL, so both strings are filled
 * by the time they are drawn.
 */
#include "GlView.h"

#include <QPainter>

namespace {

QString glText(QOpenGLFunctions* gl, GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(gl->glGetString(name));
    return text ? QString::fromLatin1(text) : QStringLiteral("(unknown)");
}

} // namespace

GlView::GlView(QWidget* parent)
    : QOpenGLWidget(parent)
{
    setMinimumSize(480, 220);
}

void GlView::initializeGL()
{
    // Resolves the GL functions for this context; glGetString and glClear go through them, so this
    // comes first.
    initializeOpenGLFunctions();
    // The format Qt reports can be the one requested; the strings come from the driver itself.
    m_version = glText(this, GL_VERSION);
    m_renderer = glText(this, GL_RENDERER);
    emit glInfoKnown(m_version, m_renderer);
}

void GlView::paintGL()
{
    QPainter painter(this);
    // Raw GL calls belong between these two calls, because the painter keeps GL state of its own.
    painter.beginNativePainting();
    glClearColor(0.12f, 0.30f, 0.55f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    painter.endNativePainting();

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect().adjusted(24, 24, -24, -24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawRoundedRect(area, 12, 12);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Rendered with OpenGL\n%1\n%2").arg(m_version, m_renderer));
}
