#include "ContextProbe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Zephra::Ogl {

namespace {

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

std::string glString(QOpenGLFunctions* gl, GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(gl->glGetString(name));
    return text ? std::string(text) : std::string();
}

// Which file answers for "opengl32.dll": a loader that cannot take the one beside the executable
// may take another of that name without a word.
std::string loadedOpenglLibrary()
{
#ifdef Q_OS_WIN
    const HMODULE module = GetModuleHandleW(L"opengl32.dll");
    wchar_t path[MAX_PATH * 4];
    const DWORD length = module ? GetModuleFileNameW(module, path, MAX_PATH * 4) : 0;
    if (length > 0 && length < MAX_PATH * 4)
        return QString::fromWCharArray(path, static_cast<int>(length)).toStdString();
#endif
    return std::string();
}

} // namespace

void useOpenglBesideTheExecutable()
{
#ifdef Q_OS_WIN
    // Named without a folder, LoadLibrary searches the executable's folder before the system's,
    // as the loader does for an import; opengl32 is no known DLL, so nothing short-cuts that.
    if (!qEnvironmentVariableIsSet("QT_OPENGL_DLL"))
        qputenv("QT_OPENGL_DLL", "opengl32");
#endif
}

ProbeAnswer probeContext()
{
    useOpenglBesideTheExecutable();
    ProbeAnswer answer;
    answer.library = loadedOpenglLibrary();
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create())
        return answer;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return answer;
    // format() may report the version that was asked for, so the driver's own string is read.
    QOpenGLFunctions* gl = context.functions();
    answer.version = glString(gl, GL_VERSION);
    answer.vendor = glString(gl, GL_VENDOR);
    answer.renderer = glString(gl, GL_RENDERER);
    answer.capability = capabilityOf(QString::fromLatin1(answer.version.c_str()));
    context.doneCurrent();
    return answer;
}

} // namespace Zephra::Ogl
