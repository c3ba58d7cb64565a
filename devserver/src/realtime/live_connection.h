#pragma once

#include <QByteArray>
#include <QString>

// One open realtime connection: the device id a person sees in their device list.
struct LiveConnection
{
    QString id;
    QString userId;
    QByteArray tokenHash;   // the session the connection was opened with
    qint64 connectedAt = 0; // ms since the epoch
};
