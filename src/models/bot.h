#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mivo {

// A bot account of the signed-in user, receiving its messages through a webhook.
struct Bot
{
    QString id;
    QString displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> token;
    std::optional<QString> webhookUrl;
    std::optional<QString> webhookSecret;
    bool webhookConfigured = false;
    bool disabled = false;
    std::optional<qint64> createdAt;

    // Snake-case keys only; wrong JSON types throw DecodeError.
    static Bot fromJson(const QJsonObject &json);
};

} // namespace mivo
