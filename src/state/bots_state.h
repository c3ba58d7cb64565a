#pragma once

#include "bot.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace mivo {

class ApiClient;
class Platform;

// The signed-in user's bots as the server keeps them: listing, making, configuring and
// deleting them. Every call throws what the server call throws; nothing is cached here, so
// each screen shows what it last fetched.
class BotsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")

public:
    BotsState(ApiClient &api, Platform &platform, QObject *parent = nullptr);

    QCoro::Task<QList<Bot>> list();
    QCoro::Task<Bot> get(QString botId);
    // Blank values are left out, so the server makes them up.
    QCoro::Task<Bot> create(QString displayName, std::optional<QString> token,
                            std::optional<QString> webhookSecret,
                            std::optional<QString> webhookUrl);
    // All three values are sent, empty ones included.
    QCoro::Task<> update(QString botId, QString token, QString webhookSecret, QString webhookUrl);
    // The old value stops working at once; the new one comes with the next fetch.
    QCoro::Task<> regenerateToken(QString botId);
    QCoro::Task<> regenerateSecret(QString botId);
    QCoro::Task<> remove(QString botId);

    // A bot's picture as an address the image loader can fetch; empty without one.
    QString pictureAddress(const std::optional<QString> &avatarUrl) const;
    // Puts a credential on the clipboard, for pasting into the agent tool's configuration.
    void copy(const QString &text);

private:
    ApiClient &m_api;
    Platform &m_platform;
};

} // namespace mivo
