#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

// The host's drawing surface: it renders with whatever OpenGL the process got and says which.
class GlView : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    explicit GlView(QWidget* parent = nullptr);

    QString glVersion() const { return m_version; }
    QString glRenderer() const { return m_renderer; }

signals:
    void glInfoKnown(const QString& version, const QString& renderer);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QString m_version;
    QString m_renderer;
};
