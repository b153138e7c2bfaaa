/*
 * Turns a list of TLS errors into one line of text; when Qt is built without SSL the result is an
 * empty string.
 */
#include "TlsErrors.h"

#include <QMetaEnum>
#include <QStringList>
#include <QtNetwork/qtnetworkglobal.h>

#if QT_CONFIG(ssl)
#include <QSslError>
#endif

namespace Zephra::App {

QString DescribeTlsErrors([[maybe_unused]] const QList<QSslError>& errors)
{
    QStringList described;
#if QT_CONFIG(ssl)
    const QMetaEnum names = QMetaEnum::fromType<QSslError::SslError>();
    for (const QSslError& error : errors) {
        // valueToKey gives null for a value the enum does not list, hence the fallback name.
        const char* name = names.valueToKey(error.error());
        described << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name ? name : "UnknownError"), error.errorString());
    }
    // Qt reports an error once per certificate of the chain it concerns.
    described.removeDuplicates();
#endif
    return described.join(QStringLiteral("; "));
}

} // namespace Zephra::App
