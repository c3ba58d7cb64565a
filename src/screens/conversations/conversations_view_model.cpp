#include "conversations_view_model.h"

#include "app_localizations.h"
#include "mivo_app.h"

#include <QLocale>
#include <QPointer>

namespace mivo {

ConversationsViewModel::ConversationsViewModel(QObject *parent)
    : QObject(parent), m_app(*MivoApp::instance())
{
    connect(&m_app.conversations(), &ConversationState::changed, this,
            &ConversationsViewModel::changed);
}

ConversationListModel *ConversationsViewModel::model() const
{
    return &m_app.conversations().model();
}

bool ConversationsViewModel::isLoading() const
{
    return m_app.conversations().isLoading();
}

bool ConversationsViewModel::isEmpty() const
{
    return m_app.conversations().conversations().empty();
}

void ConversationsViewModel::refresh()
{
    if (!m_refreshing)
        reload();
}

QCoro::Task<> ConversationsViewModel::reload()
{
    QPointer self(this);
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    co_await m_app.conversations().loadConversations();
    if (!self)
        co_return;
    m_refreshing = false;
    Q_EMIT refreshingChanged();
}

void ConversationsViewModel::open(const QString &conversationId)
{
    if (ConversationPtr conversation = m_app.conversations().model().find(conversationId))
        m_app.openChat(std::move(conversation));
}

void ConversationsViewModel::leave(const QString &conversationId)
{
    leaveQuietly(conversationId);
}

QCoro::Task<> ConversationsViewModel::leaveQuietly(QString conversationId)
{
    try {
        co_await m_app.conversations().leaveConversation(conversationId);
    } catch (const std::exception &) {
        // The conversation stays in the store; the row comes back at the next redraw.
    }
}

QString ConversationsViewModel::formatTime(const QVariant &millisecondsSinceEpoch,
                                           const QString &language) const
{
    if (!millisecondsSinceEpoch.isValid() || millisecondsSinceEpoch.isNull())
        return {};
    return formatTime(millisecondsSinceEpoch.toLongLong(), QDateTime::currentDateTime(),
                      AppLocalizations(language).tr(QStringLiteral("yesterday")));
}

QString ConversationsViewModel::formatTime(qint64 millisecondsSinceEpoch, const QDateTime &now,
                                           const QString &yesterday)
{
    if (millisecondsSinceEpoch == 0)
        return {};
    const QDateTime then = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toLocalTime();
    // Whole 24-hour periods, truncated toward zero: not calendar days.
    const qint64 days = (now.toMSecsSinceEpoch() - millisecondsSinceEpoch) / (24 * 3600 * 1000LL);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (days == 0)
        return english.toString(then, QStringLiteral("HH:mm"));
    if (days == 1)
        return yesterday;
    if (days >= 7)
        return english.toString(then, QStringLiteral("MM/dd"));
    return english.toString(then, QStringLiteral("ddd"));
}

} // namespace mivo
