/*
 * Turns the session's connection state into the bar's visibility and text. A new session and a
 * changed state both lead to follow, which runs or stops the one-second tick and has bindings read
 * shown and text again.
 */
#include "connection_banner_view_model.h"

#include "failure_text.h"

#include <QDateTime>

namespace mivo {

ConnectionBannerViewModel::ConnectionBannerViewModel(QObject *parent) : QObject(parent)
{
    // A tick only raises changed; text() works out the remaining time from the clock, so a late
    // tick adds no drift.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ConnectionBannerViewModel::changed);
}

void ConnectionBannerViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &Session::connectionStateChanged, this,
                &ConnectionBannerViewModel::follow);
    Q_EMIT sessionChanged();
    follow();
}

void ConnectionBannerViewModel::follow()
{
    if (shown())
        m_tick.start();
    else
        m_tick.stop();
    Q_EMIT changed();
}

QString ConnectionBannerViewModel::textFor(qint64 msecsUntilAttempt)
{
    const QString connecting = translatedText(QStringLiteral("connecting"));
    // Rounded up: "1 s" until the very moment of the attempt.
    const qint64 seconds = (msecsUntilAttempt + 999) / 1000;
    // 1 ms left gives 1, 1001 ms gives 2; zero or an overdue attempt leaves "connecting" alone.
    if (seconds <= 0)
        return connecting;
    return connecting + u' ' + translatedText(QStringLiteral("retryingIn")).arg(seconds);
}

QString ConnectionBannerViewModel::text() const
{
    // shown() comes first because it also covers a null session.
    if (!shown() || m_session->nextAttemptAt() == 0)
        return textFor(0);
    return textFor(m_session->nextAttemptAt() - QDateTime::currentMSecsSinceEpoch());
}

void ConnectionBannerViewModel::retryNow()
{
    if (m_session)
        m_session->reconnectNow();
}

} // namespace mivo
