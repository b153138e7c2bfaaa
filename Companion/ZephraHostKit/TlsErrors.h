#pragma once

#include "ZephraHostKitExport.h"

#include <QList>
#include <QString>

class QSslError;

namespace Zephra::App {

// The certificate errors of a failed TLS handshake, for a log record: each error's name and text,
// for example "HostNameMismatch (The host name did not match any of the valid hosts for this
// certificate)", joined by "; ". Qt reports every such failure as "SSL handshake failed"; the
// reason is only in these errors.
ZEPHRAHOSTKIT_EXPORT QString DescribeTlsErrors(const QList<QSslError>& errors);

} // namespace Zephra::App
