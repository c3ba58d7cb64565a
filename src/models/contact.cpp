#include "contact.h"

#include "json_read.h"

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

bool Contact::matches(const QString &loweredQuery) const
{
    return displayName.value_or(QString()).toLower().contains(loweredQuery)
        || phone.value_or(QString()).toLower().contains(loweredQuery);
}

} // namespace mivo
