#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace mivo {

class ApiClient;
class Platform;

// Files sent in messages, fetched once into this device's cache and handed to the system.
class MessageFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")

public:
    MessageFiles(ApiClient &api, Platform &platform, QObject *parent = nullptr);

    // The local copy of the file at `url`, fetched unless it is there already. Throws what
    // the download throws.
    QCoro::Task<QString> fetch(QUrl url, QString name);
    // Hands a fetched file to the system. A file the system would run is not opened: its
    // folder is shown instead.
    void open(const QString &path);

private:
    ApiClient &m_api;
    Platform &m_platform;
};

} // namespace mivo
