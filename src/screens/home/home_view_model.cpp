#include "home_view_model.h"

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
    m_session = session;
    Q_EMIT sessionChanged();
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
