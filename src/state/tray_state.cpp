/*
 * Ties a saved choice, the desktop's tray icon and the quitting flag together behind one changed()
 * signal, so whatever decides between hiding and closing can follow all three.
 */
#include "tray_state.h"

#include "failure_text.h"

#include <QCoreApplication>

namespace mivo {

TrayState::TrayState(PreferenceStore &preferences, TrayIcon &tray, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_tray(&tray),
      m_keep(preferences.boolean(key).value_or(false))
{
    connect(&tray, &TrayIcon::openRequested, this, &TrayState::windowRequested);
    connect(&tray, &TrayIcon::quitRequested, this, &TrayState::quit);
    retranslate();
}

void TrayState::showIcon()
{
    // Only a found tray ends the search: after a miss m_available stays false, and a later call
    // asks again.
    if (!m_tray || m_available)
        return;
    m_available = m_tray->isAvailable();
    m_tray->setVisible(m_available);
    if (m_available)
        Q_EMIT changed();
}

void TrayState::setKeepInTray(bool keep)
{
    if (keep == m_keep)
        return;
    m_keep = keep;
    m_preferences.setBoolean(key, keep);
    Q_EMIT changed();
}

void TrayState::quit()
{
    // Set and announced before the quit request, so keepsRunningOnClose() is already false when
    // the window is told to close.
    if (!m_quitting) {
        m_quitting = true;
        Q_EMIT changed();
    }
    QCoreApplication::quit();
}

void TrayState::showStatus(const QString &tooltip, int unread)
{
    if (m_tray)
        m_tray->setStatus(tooltip, unread);
}

void TrayState::retranslate()
{
    if (m_tray)
        m_tray->setMenuTexts(translatedText(QStringLiteral("openWindow")),
                             translatedText(QStringLiteral("quit")));
}

} // namespace mivo
