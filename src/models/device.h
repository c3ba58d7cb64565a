#pragma once

#include <QJsonObject>
#include <QString>

namespace mivo {

// One of the account's connections that is online now; its id is the connection's id.
struct Device
{
    QString id;
    // Milliseconds since the epoch; 0 when the server did not say.
    qint64 connectedAt = 0;

    // Camel-case keys, as the server sends them; both may be absent, but a value of the wrong
    // JSON type throws DecodeError.
    static Device fromJson(const QJsonObject &json);

    bool operator==(const Device &) const = default;
};

} // namespace mivo
