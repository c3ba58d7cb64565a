#pragma once

#include "user.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mivo {

// Another user as the server lists them (among the users, or as a conversation's member): the
// account, plus the few facts of the answer that the list needs and the account record does not
// keep.
struct Contact
{
    User user;
    // Absent when the answer had no "display_name" (or null); an empty text stays empty.
    std::optional<QString> displayName;
    std::optional<QString> phone;
    // Only the number 1 disables an account here; true, 0 or the text "1" do not.
    bool disabled = false;

    // Throws DecodeError like User::fromJson.
    static Contact fromJson(const QJsonObject &json);
    // An object that fromJson reads back as this contact, for keeping the list on the device.
    QByteArray toJson() const;

    bool isBot() const { return user.role == u"bot"; }
    // The row title: the display name, else the phone, else empty.
    QString listName() const { return displayName.value_or(phone.value_or(QString())); }
    // The chat title: the display name, else the phone, else "Chat".
    QString chatTitle() const
    {
        return displayName.value_or(phone.value_or(QStringLiteral("Chat")));
    }
    // What the search looks at: display name and phone, lower-cased.
    bool matches(const QString &loweredQuery) const;

    bool operator==(const Contact &) const = default;
};

} // namespace mivo
