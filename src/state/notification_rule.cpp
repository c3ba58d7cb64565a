#include "notification_rule.h"

#include "failure_text.h"
#include "plain_preview.h"

namespace mivo {

bool NotificationRule::deservesNotice(const Message &message, const Situation &situation)
{
    if (message.senderId == situation.viewerId || message.editedAt)
        return false;
    const bool inView =
        situation.windowFocused && situation.openConversationId == message.conversationId;
    return !inView;
}

DesktopNotice NotificationRule::noticeFor(const Message &message, const Conversation *conversation)
{
    const QString text = summary(message);
    const QString sender = message.senderName.value_or(QString()).trimmed();
    if (!conversation || conversation->isDirect()) {
        const QString title = !sender.isEmpty() ? sender
                              : conversation    ? conversation->title()
                                                : Conversation().title();
        return {title, text};
    }
    return {conversation->title(), sender.isEmpty() ? text : QString(sender + u": " + text)};
}

QString NotificationRule::summary(const Message &message)
{
    if (message.contentType == u"image")
        return translatedText(QStringLiteral("noticeImage"));
    if (message.contentType == u"file")
        return translatedText(QStringLiteral("noticeFile"));
    if (message.contentType == u"audio")
        return translatedText(QStringLiteral("noticeVoice"));
    const QString line = plainPreview(message.content);
    if (line.size() <= bodyMaxLength)
        return line;
    // Cut between characters, not inside a surrogate pair.
    qsizetype cut = bodyMaxLength - 1;
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + u'…';
}

} // namespace mivo
