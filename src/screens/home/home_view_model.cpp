#include "home_view_model.h"

#include "conversations_view_model.h"

namespace mivo {

void HomeViewModel::setSelectedTab(int tab)
{
    if (tab < 0 || tab >= tabCount || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

void HomeViewModel::setSession(Session *session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &Session::unreadTotalChanged, this, &HomeViewModel::unreadBadgeChanged);
    Q_EMIT sessionChanged();
    Q_EMIT unreadBadgeChanged();
}

QString HomeViewModel::unreadBadge() const
{
    return ConversationsViewModel::badgeText(m_session ? m_session->unreadTotal() : 0);
}

void HomeViewModel::start()
{
    if (m_session)
        m_session->start();
}

void HomeViewModel::logout()
{
    if (m_session)
        m_session->logout();
}

} // namespace mivo
