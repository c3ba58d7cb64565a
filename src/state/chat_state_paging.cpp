// The open chat's history: the newest page, older pages and the catch-up, each made to agree
// with the server's page for the stretch it covers.
#include "chat_state.h"

#include "api_client.h"
#include "client_log.h"
#include "history_store.h"

#include <QPointer>

namespace mivo {

QCoro::Task<> ChatState::loadNewestPage()
{
    QPointer self(this);
    const QString conversationId = *m_currentConversationId;
    const quint64 generation = m_openGeneration;
    const bool hadHistory = m_highWater.has_value();
    m_loadingNewest = true;
    m_syncAfterLoad = false;
    m_loadFailed = false;
    Q_EMIT changed();

    const qsizetype mark = m_live.watch();
    std::optional<QList<Message>> page;
    try {
        page = co_await m_api.getMessages(conversationId, pageSize);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "newest page failed:" << failure.what();
    }
    if (!self || !isCurrent(conversationId, generation))
        co_return;
    if (page) {
        confirmKept(conversationId, *page);
        // It holds everything from its oldest message on; realtime messages that came in while
        // it loaded are newer, or in the page.
        const QList<Message> fresh =
            applyPage(conversationId, MessageSpan::newest(*page, pageSize), *page, mark, nullptr);
        if (!fresh.isEmpty()) {
            advanceMark(fresh.last().id);
            m_confirmedFrom = fresh.first().id;
        }
        // Kept messages older than a full page are more to show, without asking the server;
        // a page that is not full is the whole conversation.
        if (page->size() < pageSize)
            m_hasMore = false;
        else if (!hadHistory)
            m_hasMore = true;
    } else {
        m_loadFailed = true;
    }
    m_live.unwatch();
    m_loadingNewest = false;
    Q_EMIT changed();
    if (!self || !isCurrent(conversationId, generation))
        co_return;
    // Kept messages shown before the page came are checked behind it.
    checkOlderPages();
    if (self && std::exchange(m_syncAfterLoad, false) && isCurrent(conversationId, generation))
        syncNewMessages();
}

QList<Message> ChatState::applyPage(const QString &conversationId, const MessageSpan &span,
                                    const QList<Message> &page, qsizetype mark, bool *changed)
{
    const QList<Message> fresh = m_live.applyTo(page, mark);
    const QSet<QString> spared = m_live.addedSince(mark);
    const bool rowsChanged = m_messages.reconcile(span, fresh, spared);
    if (changed)
        *changed = rowsChanged;
    if (m_history)
        m_history->reconcileRun(conversationId, span, fresh, spared);
    return fresh;
}

void ChatState::keep(const QList<Message> &messages)
{
    if (m_history)
        m_history->saveMessages(messages);
}

void ChatState::confirmKept(const QString &conversationId, const QList<Message> &page)
{
    if (m_unconfirmed.isEmpty())
        return;
    const bool joins = std::any_of(page.begin(), page.end(), [this](const Message &message) {
        return m_unconfirmed.contains(message.id);
    });
    if (!joins) {
        // Too much happened meanwhile (or the chat was emptied): the kept messages would leave
        // a hole before the page, so they go, here and on disk.
        for (const QString &id : std::as_const(m_unconfirmed))
            m_messages.remove(id);
        if (m_history)
            m_history->forgetMessages(conversationId);
    }
    m_unconfirmed.clear();
}

QCoro::Task<> ChatState::loadOlderMessages()
{
    if (!m_hasMore || isLoading() || !m_currentConversationId || m_messages.isEmpty())
        co_return;
    if (m_history) {
        const QList<Message> kept =
            m_history->messagesBefore(*m_currentConversationId, m_messages.first().id, pageSize);
        if (!kept.isEmpty()) {
            m_messages.prepend(kept);
            Q_EMIT changed();
            // Shown at once; the server's pages for them follow.
            checkOlderPages();
            co_return;
        }
    }
    // Without the newest page there is nowhere to page back from that the server confirmed.
    if (!m_confirmedFrom)
        co_return;
    m_wantOlder = true;
    m_loadingOlder = true;
    Q_EMIT changed();
    co_await checkOlderPages();
}

QCoro::Task<> ChatState::checkOlderPages()
{
    if (m_checkingOlder || !m_currentConversationId)
        co_return;
    QPointer self(this);
    const QString conversationId = *m_currentConversationId;
    const quint64 generation = m_openGeneration;
    m_checkingOlder = true;

    while (m_confirmedFrom) {
        const qsizetype row = m_messages.rowOf(*m_confirmedFrom);
        const bool extending = row == 0;
        if (row < 0 || (extending && (!m_wantOlder || !m_hasMore)))
            break;
        const SpanEdge anchor = SpanEdge::at(m_messages.at(row));
        const qsizetype mark = m_live.watch();
        std::optional<QList<Message>> page;
        try {
            std::optional<QString> before = anchor.id;
            page = co_await m_api.getMessages(conversationId, pageSize, std::move(before));
        } catch (const std::exception &failure) {
            qCWarning(lcClient) << "older page failed:" << failure.what();
        }
        // A page for a chat closed meanwhile touches nothing: the flags are the next opening's.
        if (!self || !isCurrent(conversationId, generation))
            co_return;
        m_live.unwatch();
        if (!page)
            break;
        bool rowsChanged = false;
        const QList<Message> fresh =
            applyPage(conversationId, MessageSpan::olderThan(anchor, *page, pageSize), *page, mark,
                      &rowsChanged);
        if (extending)
            m_wantOlder = false;
        const bool reachedStart = page->size() < pageSize;
        if (reachedStart)
            m_hasMore = false;
        if (!fresh.isEmpty())
            m_confirmedFrom = fresh.first().id;
        if (rowsChanged || reachedStart)
            Q_EMIT changed();
        if (reachedStart || fresh.isEmpty())
            break;
    }
    m_checkingOlder = false;
    m_wantOlder = false;
    if (std::exchange(m_loadingOlder, false))
        Q_EMIT changed();
}

QCoro::Task<> ChatState::syncNewMessages()
{
    if (!m_currentConversationId)
        co_return;
    if (m_catchingUp) {
        m_catchUpAgain = true;
        co_return;
    }
    if (m_loadingNewest) {
        // The page on its way may have been cut before the channel came back.
        m_syncAfterLoad = true;
        co_return;
    }
    if (m_loadFailed || !m_highWater) {
        co_await loadNewestPage();
        co_return;
    }
    // A check of older pages that the lost connection broke off starts again.
    checkOlderPages();
    co_await catchUp();
}

QCoro::Task<> ChatState::catchUp()
{
    QPointer self(this);
    const QString conversationId = *m_currentConversationId;
    const quint64 generation = m_openGeneration;
    m_catchingUp = true;
    m_markDuringCatchUp.reset();
    bool reachedEnd = false;
    bool anyChanged = false;

    while (true) {
        m_catchUpAgain = false;
        const Message *from = m_highWater ? m_messages.find(*m_highWater) : nullptr;
        if (!from) {
            // The mark left with its message; the newest page starts over at the next sync.
            m_highWater.reset();
            break;
        }
        const SpanEdge cursor = SpanEdge::at(*from);
        const qsizetype mark = m_live.watch();
        QList<Message> page;
        bool failed = false;
        try {
            page = co_await m_api.getMessages(conversationId, catchUpSize, std::nullopt, cursor.id);
        } catch (const std::exception &failure) {
            qCWarning(lcClient) << "catch-up failed:" << failure.what();
            failed = true;
        }
        // A request fails as its client goes with the session; nothing of this state is left.
        if (!self)
            co_return;
        if (!isCurrent(conversationId, generation))
            co_return; // another chat was opened, or the session ended: its state is gone
        m_live.unwatch();
        if (failed)
            break;
        QString newest = cursor.id;
        if (!page.isEmpty()) {
            bool rowsChanged = false;
            const QList<Message> fresh =
                applyPage(conversationId, MessageSpan::newerThan(cursor, page, catchUpSize), page,
                          mark, &rowsChanged);
            anyChanged |= rowsChanged;
            // Everything up to the page's end is held now, whatever else fails later.
            if (!fresh.isEmpty())
                newest = fresh.last().id;
            m_highWater = newest;
        }
        const bool progressed = newest != cursor.id;
        if (page.size() < catchUpSize || !progressed) {
            if (!m_catchUpAgain) {
                reachedEnd = true;
                break;
            }
        }
    }
    m_catchingUp = false;
    if (reachedEnd && m_markDuringCatchUp && isAfter(*m_markDuringCatchUp, m_highWater))
        m_highWater = m_markDuringCatchUp;
    m_markDuringCatchUp.reset();
    if (anyChanged)
        Q_EMIT changed();
}

} // namespace mivo
