/*
 * Cuts a connection's bytes into header blocks and bodies, however the network split them. feed()
 * loops over the chunk by state: takeHead() collects a block in m_head and passes it to judge(),
 * whose verdict sets the next state. Body bytes are counted and not kept. Refused and Upgraded are
 * final, as nothing here leaves them.
 */
#include "http/request_framing.h"

using namespace Qt::StringLiterals;

namespace {

// Where the blank line ending a header block ends (bare LF accepted, as parsers do), or -1.
qsizetype headEnd(const QByteArray &head, qsizetype from)
{
    for (qsizetype i = qMax<qsizetype>(0, from); i + 1 < head.size(); ++i) {
        if (head[i] != '\n')
            continue;
        if (head[i + 1] == '\n')
            return i + 2;
        if (head[i + 1] == '\r' && i + 2 < head.size() && head[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

} // namespace

std::optional<Refusal> RequestFraming::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        switch (m_state) {
        case State::Refused:
            return m_refusal;
        case State::Upgraded:
            return std::nullopt;
        case State::Body: {
            // One chunk may hold the end of a body and the next request, so no more than the
            // body's remainder is taken and the loop goes on with the rest.
            const qsizetype taken = qsizetype(qMin<qint64>(m_bodyLeft, bytes.size()));
            m_bodyLeft -= taken;
            bytes = bytes.sliced(taken);
            if (m_bodyLeft == 0)
                m_state = State::Head;
            break;
        }
        case State::Head:
            bytes = bytes.sliced(takeHead(bytes));
            break;
        }
    }
    return m_refusal;
}

qsizetype RequestFraming::takeHead(QByteArrayView bytes)
{
    qsizetype skipped = 0;
    // Blank lines between requests are tolerated, so they must not start a block.
    while (m_head.isEmpty() && skipped < bytes.size() &&
           (bytes[skipped] == '\r' || bytes[skipped] == '\n'))
        ++skipped;
    bytes = bytes.sliced(skipped);

    const qsizetype before = m_head.size();
    // Always above zero here, because a block that reaches the limit without ending moves the
    // state to Refused. So each call uses at least one byte and the loop in feed() ends.
    const qsizetype room = RequestPolicy::HeaderBlockLimit - before;
    m_head.append(bytes.first(qMin(room, bytes.size())));
    // The ending may straddle two chunks: with "\n\r" already stored and "\n" arriving, the search
    // must start two bytes back to see it.
    const qsizetype end = headEnd(m_head, before - 2);
    if (end < 0) {
        if (m_head.size() >= RequestPolicy::HeaderBlockLimit) {
            m_state = State::Refused;
            m_refusal = Refusal{431, u"The request's header block is larger than %1 KiB"_s.arg(
                                         RequestPolicy::HeaderBlockLimit / 1024)};
        }
        return skipped + (m_head.size() - before);
    }
    const QByteArray block = m_head.first(end);
    // Cleared before judging so the next request starts with an empty block; `block` is its own
    // copy.
    m_head.clear();
    judge(block);
    // Counts this call's bytes alone: with 10 stored before and the block ending at 14, 4 were
    // used, and what follows is left for feed().
    return skipped + (end - before);
}

void RequestFraming::judge(QByteArrayView block)
{
    const auto head = RequestHead::parse(block);
    if (!head) {
        m_state = State::Refused;
        m_refusal = Refusal{400, u"Malformed request"_s};
        return;
    }
    // A verdict with no refusal, upgrade or body leaves the state at Head, ready for the next
    // request.
    RequestPolicy::Verdict verdict = m_policy.judge(*head);
    if (verdict.refusal) {
        m_state = State::Refused;
        m_refusal = std::move(verdict.refusal);
    } else if (verdict.webSocketUpgrade) {
        m_state = State::Upgraded;
    } else if (verdict.bodyLength > 0) {
        m_state = State::Body;
        m_bodyLeft = verdict.bodyLength;
    }
}
