/*
 * Hands each kind of text to its own shared helper and keeps no state.
 */
#include "message_preview.h"

#include "conversation_state.h"
#include "plain_preview.h"

namespace mivo {

QString MessagePreview::line(const QString &text)
{
    return plainPreview(text);
}

QString MessagePreview::rowLine(const QString &preview)
{
    return ConversationState::shownPreview(preview);
}

} // namespace mivo
