#include "OglManager.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QString>

#include <stdexcept>

namespace Zephra::Ogl {

namespace {

#ifdef OPENGL_SWITCHER_TEST_HOOKS
std::optional<OglManager::TestHook> g_hook;
#endif

OglCapability capabilityOf(const QString& version)
{
    // GL_VERSION starts with "<major>.<minor>", OpenGL ES prefixes it with "OpenGL ES ".
    static const QRegularExpression majorMinor(QStringLiteral("(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = majorMinor.match(version);
    if (!match.hasMatch())
        return None;
    const int major = match.captured(1).toInt();
    if (major >= 4)
        return Gl4;
    if (major < 1)
        return None;
    return static_cast<OglCapability>(major);
}

} // namespace

OglManager& OglManager::GetInstance()
{
    static OglManager instance;
    return instance;
}

#ifdef OPENGL_SWITCHER_TEST_HOOKS
void OglManager::SetTestHook(const TestHook& hook)
{
    g_hook = hook;
}

void OglManager::ClearTestHook()
{
    g_hook.reset();
}
#endif

void OglManager::Refresh()
{
    m_probe.reset();
}

OglCapability OglManager::GetOglVersion()
{
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    if (g_hook) {
        switch (g_hook->version) {
        case TestHook::Version::ThrowStdException:
            throw std::runtime_error("OglManager test hook: probe failure");
        case TestHook::Version::ThrowOther:
            throw 42;
        case TestHook::Version::Level:
            return g_hook->level;
        case TestHook::Version::Real:
            break;
        }
    }
#endif
    return probe().capability;
}

std::string OglManager::GetRenderer() const
{
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    if (g_hook && g_hook->renderer)
        return *g_hook->renderer;
#endif
    return probe().renderer;
}

const OglManager::Probe& OglManager::probe() const
{
    if (m_probe)
        return *m_probe;

    Probe result;
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (context.create()) {
        surface.setFormat(context.format());
        surface.create();
        if (surface.isValid() && context.makeCurrent(&surface)) {
            // format() may report the version that was asked for, so the driver's own string is read.
            QOpenGLFunctions* gl = context.functions();
            const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
            const auto* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
            if (version)
                result.capability = capabilityOf(QString::fromLatin1(version));
            if (renderer)
                result.renderer = renderer;
            context.doneCurrent();
        }
    }
    m_probe = result;
    return *m_probe;
}

} // namespace Zephra::Ogl
