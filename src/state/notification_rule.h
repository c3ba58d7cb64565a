#pragma once

#include "conversation.h"
#include "desktop_notifier.h"
#include "message.h"

#include <QString>

#include <optional>

namespace mivo {

// Which messages that arrive live earn a desktop notice, and what the notice says.
class NotificationRule
{
public:
    // What the window shows when the message arrives.
    struct Situation
    {
        QString viewerId;
        // The chat open in the window, if any.
        std::optional<QString> openConversationId;
        // The window has the keyboard focus: what the open chat shows is being seen.
        bool windowFocused = false;
    };

    // A body line longer than this is cut, with an ellipsis.
    static constexpr int bodyMaxLength = 160;

    // Someone else's new message in a chat the user is not looking at. An edit is not news.
    static bool deservesNotice(const Message &message, const Situation &situation);

    // A direct chat: the sender as the title, the message as the body. A group: its title, and
    // "Sender: message" (just the message when the sender's name is not known).
    static DesktopNotice noticeFor(const Message &message, const Conversation *conversation);

    // The first line of text that is not blank, without its Markdown markers, trimmed and cut
    // to length; a fixed mark in brackets for a picture, a file or a voice note.
    static QString summary(const Message &message);
};

} // namespace mivo
