#pragma once

#include "contact.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace mivo {

// One conversation of the list. The list store changes the preview, its time and the display
// name in place; everyone holding the shared pointer sees the change.
struct Conversation
{
    QString id;
    QString type = QStringLiteral("direct");
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    std::optional<QString> lastMessage;
    std::optional<qint64> lastMessageAt;
    // Set on the client: the other member's name for a direct chat without a name.
    std::optional<QString> displayName;

    static Conversation fromJson(const QJsonObject &json);

    bool isDirect() const { return type == u"direct"; }
    // What screens show: the display name, else the name, else "Chat".
    QString title() const;

    bool operator==(const Conversation &) const = default;
};

using ConversationPtr = std::shared_ptr<Conversation>;

// A conversation fetched on its own: its members, in the server's order.
struct ConversationDetail
{
    QList<Contact> members;
};

} // namespace mivo
