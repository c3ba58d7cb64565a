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
    ChatOpening *open = m_open.get();
    const QString conversationId = open->conversationId;
    const quint64 generation = open->generation;
    const bool hadHistory = open->highWater.has_value();
    open->loadingNewest = true;
    open->syncAfterLoad = false;
    open->loadFailed = false;
    Q_EMIT loadingChanged();

    const qsizetype mark = open->live.watch();
    std::optional<QList<Message>> page;
    try {
        page = co_await m_api.getMessages(conversationId, pageSize);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "newest page failed:" << failure.what();
    }
    // An answer for an earlier opening touches nothing: its flags went with it.
    if (!self || !(open = current(generation)))
        co_return;
    if (page) {
        confirmKept(*open, *page);
        // It holds everything from its oldest message on; realtime messages that came in while
        // it loaded are newer, or in the page.
        const QList<Message> fresh =
            applyPage(*open, MessageSpan::newest(*page, pageSize), *page, mark);
        if (!fresh.isEmpty()) {
            advanceMark(*open, fresh.last().id);
            open->confirmedFrom = fresh.first().id;
        }
        // Kept messages older than a full page are more to show, without asking the server;
        // a page that is not full is the whole conversation.
        if (page->size() < pageSize)
            open->hasMore = false;
        else if (!hadHistory)
            open->hasMore = true;
    } else {
        open->loadFailed = true;
    }
    open->live.unwatch();
    open->loadingNewest = false;
    Q_EMIT loadingChanged();
    if (!self || !(open = current(generation)))
        co_return;
    // Kept messages shown before the page came are checked behind it.
    checkOlderPages();
    if (self && (open = current(generation)) && std::exchange(open->syncAfterLoad, false))
        syncNewMessages();
    if (self && current(generation))
        trimToWindow();
}

QList<Message> ChatState::applyPage(ChatOpening &open, const MessageSpan &span,
                                    const QList<Message> &page, qsizetype mark)
{
    const QList<Message> fresh = open.live.applyTo(page, mark);
    const QSet<QString> spared = open.live.addedSince(mark);
    m_messages.reconcile(span, fresh, spared);
    if (m_history)
        m_history->reconcileRun(open.conversationId, span, fresh, spared);
    return fresh;
}

void ChatState::keep(const QList<Message> &messages)
{
    if (m_history)
        m_history->saveMessages(messages);
}

void ChatState::confirmKept(ChatOpening &open, const QList<Message> &page)
{
    if (open.unconfirmed.isEmpty())
        return;
    const bool joins = std::any_of(page.begin(), page.end(), [&open](const Message &message) {
        return open.unconfirmed.contains(message.id);
    });
    if (!joins) {
        // Too much happened meanwhile (or the chat was emptied): the kept messages would leave
        // a hole before the page, so they go, here and on disk.
        for (const QString &id : std::as_const(open.unconfirmed))
            m_messages.remove(id);
        if (m_history)
            m_history->forgetMessages(open.conversationId);
    }
    open.unconfirmed.clear();
}

QCoro::Task<> ChatState::loadOlderMessages()
{
    if (!m_open || !m_open->hasMore || m_open->isLoading() || m_messages.isEmpty())
        co_return;
    if (m_history) {
        const QList<Message> kept =
            m_history->messagesBefore(m_open->conversationId, m_messages.first().id, pageSize);
        if (!kept.isEmpty()) {
            m_messages.prepend(kept);
            // Shown at once; the server's pages for them follow.
            checkOlderPages();
            co_return;
        }
    }
    // Without the newest page there is nowhere to page back from that the server confirmed.
    if (!m_open->confirmedFrom)
        co_return;
    m_open->wantOlder = true;
    m_open->loadingOlder = true;
    Q_EMIT loadingChanged();
    co_await checkOlderPages();
}

QCoro::Task<> ChatState::checkOlderPages()
{
    if (!m_open || m_open->checkingOlder)
        co_return;
    QPointer self(this);
    ChatOpening *open = m_open.get();
    const quint64 generation = open->generation;
    open->checkingOlder = true;

    while (open->confirmedFrom) {
        const qsizetype row = m_messages.rowOf(*open->confirmedFrom);
        const bool extending = row == 0;
        if (row < 0 || (extending && (!open->wantOlder || !open->hasMore)))
            break;
        const SpanEdge anchor = SpanEdge::at(m_messages.at(row));
        const qsizetype mark = open->live.watch();
        std::optional<QList<Message>> page;
        try {
            std::optional<QString> before = anchor.id;
            page = co_await m_api.getMessages(open->conversationId, pageSize, std::move(before));
        } catch (const std::exception &failure) {
            qCWarning(lcClient) << "older page failed:" << failure.what();
        }
        // A page for an earlier opening touches nothing: the flags are the next opening's.
        if (!self || !(open = current(generation)))
            co_return;
        open->live.unwatch();
        if (!page)
            break;
        const QList<Message> fresh =
            applyPage(*open, MessageSpan::olderThan(anchor, *page, pageSize), *page, mark);
        if (extending)
            open->wantOlder = false;
        const bool reachedStart = page->size() < pageSize;
        if (reachedStart && std::exchange(open->hasMore, false))
            Q_EMIT loadingChanged();
        if (!fresh.isEmpty())
            open->confirmedFrom = fresh.first().id;
        if (reachedStart || fresh.isEmpty())
            break;
    }
    open->checkingOlder = false;
    open->wantOlder = false;
    if (std::exchange(open->loadingOlder, false))
        Q_EMIT loadingChanged();
    if (self && current(generation))
        trimToWindow();
}

QCoro::Task<> ChatState::syncNewMessages()
{
    if (!m_open)
        co_return;
    if (m_open->catchingUp) {
        m_open->catchUpAgain = true;
        co_return;
    }
    if (m_open->loadingNewest) {
        // The page on its way may have been cut before the channel came back.
        m_open->syncAfterLoad = true;
        co_return;
    }
    if (m_open->loadFailed || !m_open->highWater) {
        co_await loadNewestPage();
        co_return;
    }
    // A check of older pages that the lost connection broke off starts again.
    checkOlderPages();
    if (m_open)
        co_await catchUp();
}

QCoro::Task<> ChatState::catchUp()
{
    QPointer self(this);
    ChatOpening *open = m_open.get();
    const QString conversationId = open->conversationId;
    const quint64 generation = open->generation;
    open->catchingUp = true;
    open->markDuringCatchUp.reset();
    bool reachedEnd = false;

    while (true) {
        open->catchUpAgain = false;
        const Message *from = open->highWater ? m_messages.find(*open->highWater) : nullptr;
        if (!from) {
            // The mark left with its message; the newest page starts over at the next sync.
            open->highWater.reset();
            break;
        }
        const SpanEdge cursor = SpanEdge::at(*from);
        const qsizetype mark = open->live.watch();
        QList<Message> page;
        bool failed = false;
        try {
            page = co_await m_api.getMessages(conversationId, catchUpSize, std::nullopt, cursor.id);
        } catch (const std::exception &failure) {
            qCWarning(lcClient) << "catch-up failed:" << failure.what();
            failed = true;
        }
        // Another chat was opened, or the session ended: nothing of this opening is left.
        if (!self || !(open = current(generation)))
            co_return;
        open->live.unwatch();
        if (failed)
            break;
        QString newest = cursor.id;
        if (!page.isEmpty()) {
            const QList<Message> fresh =
                applyPage(*open, MessageSpan::newerThan(cursor, page, catchUpSize), page, mark);
            // Everything up to the page's end is held now, whatever else fails later.
            if (!fresh.isEmpty())
                newest = fresh.last().id;
            open->highWater = newest;
        }
        const bool progressed = newest != cursor.id;
        if (page.size() < catchUpSize || !progressed) {
            if (!open->catchUpAgain) {
                reachedEnd = true;
                break;
            }
        }
    }
    open->catchingUp = false;
    if (reachedEnd && open->markDuringCatchUp && isAfter(*open->markDuringCatchUp, open->highWater))
        open->highWater = open->markDuringCatchUp;
    open->markDuringCatchUp.reset();
    trimToWindow();
}

void ChatState::setFollowingNewest(bool following)
{
    if (!m_open || m_open->followsNewest == following)
        return;
    m_open->followsNewest = following;
    trimToWindow();
}

void ChatState::trimToWindow()
{
    ChatOpening *open = m_open.get();
    if (!open || m_window <= 0 || !open->followsNewest)
        return;
    // A page on its way is placed by the rows it was asked for, and a chat whose newest page
    // failed has not been checked from anywhere: nothing goes until they are done.
    if (open->isLoading() || open->checkingOlder || open->catchingUp || open->loadFailed)
        return;
    qsizetype excess = m_messages.size() - m_window;
    // The next catch-up starts from the high-water mark: it stays held.
    if (open->highWater) {
        if (const qsizetype mark = m_messages.rowOf(*open->highWater); mark >= 0)
            excess = std::min(excess, mark);
    }
    if (excess <= 0)
        return;
    // Everything kept from the new oldest row on is as checked as before; with nothing checked
    // yet (no page came), what arrived over the channel has no gap, and older pages start there.
    const qsizetype checked = open->confirmedFrom ? m_messages.rowOf(*open->confirmedFrom) : -1;
    if (checked < excess)
        open->confirmedFrom = m_messages.at(excess).id;
    m_messages.removeOldest(excess);
    if (!std::exchange(open->hasMore, true))
        Q_EMIT loadingChanged();
}

} // namespace mivo
