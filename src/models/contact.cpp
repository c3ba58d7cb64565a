#include "contact.h"

#include "json_read.h"
#include "json_writer.h"

#include <QJsonValue>

namespace mivo {

Contact Contact::fromJson(const QJsonObject &json)
{
    Contact contact;
    contact.user = User::fromJson(json);
    contact.displayName = json::optionalText(json, u"display_name", u"displayName");
    contact.phone = json::optionalText(json, u"phone", {});
    const QJsonValue disabled = json.value(u"disabled");
    contact.disabled = disabled.isDouble() && disabled.toDouble() == 1.0;
    return contact;
}

QByteArray Contact::toJson() const
{
    const auto orNull = [](const std::optional<QString> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    // The name goes under the key the contact reads first, and only there: the account reads
    // it through its fallback, so a contact without a name does not come back with an empty one.
    return OrderedJsonObject{{QStringLiteral("id"), user.id},
                             {QStringLiteral("countryCode"), user.countryCode},
                             {QStringLiteral("phone"), orNull(phone)},
                             {QStringLiteral("display_name"), orNull(displayName)},
                             {QStringLiteral("avatarUrl"), orNull(user.avatarUrl)},
                             {QStringLiteral("role"), user.role},
                             {QStringLiteral("ownerId"), orNull(user.ownerId)},
                             {QStringLiteral("disabled"), disabled ? 1 : 0}}
        .toJson();
}

bool Contact::matches(const QString &loweredQuery) const
{
    return displayName.value_or(QString()).toLower().contains(loweredQuery) ||
           phone.value_or(QString()).toLower().contains(loweredQuery);
}

} // namespace mivo
