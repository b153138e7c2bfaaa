#pragma once

#include <QByteArray>

namespace Zephra::App {

// The validators of the answer that filled the device list cache, as the server sent them: sent back
// with the next request, they let an unchanged list be answered with 304 instead of its bytes.
struct DevicesListValidators
{
    QByteArray etag;          // the ETag header, quotes and weak mark included
    QByteArray lastModified;  // the Last-Modified header

    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    bool operator==(const DevicesListValidators& other) const
    {
        return etag == other.etag && lastModified == other.lastModified;
    }
    bool operator!=(const DevicesListValidators& other) const { return !(*this == other); }

    // Whether a header value may be kept and sent back: short, and without control characters that
    // could end the header line it goes into.
    static bool isUsable(const QByteArray& value)
    {
        if (value.isEmpty() || value.size() > 1024)
            return false;
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
                return false;
        }
        return true;
    }
};

} // namespace Zephra::App
