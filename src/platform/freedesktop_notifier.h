#pragma once

#include "desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace mivo {

// Notices through the freedesktop notification service (org.freedesktop.Notifications) on the
// session bus. Every call is asynchronous: a desktop without the service costs one failed call
// per notice, and nothing shows.
class FreedesktopNotifier final : public DesktopNotifier
{
    Q_OBJECT

public:
    // Names the notice's default action where the desktop shows it as a button; asked at each
    // notice, so it follows the interface language.
    using Label = std::function<QString()>;

    FreedesktopNotifier(QDBusConnection bus, Label openLabel, QObject *parent = nullptr);

    void show(const QString &key, const DesktopNotice &notice) override;
    void withdraw(const QString &key) override;

    // The body as the service takes it: with markup, the text's own "<" and "&" escaped.
    static QString bodyFor(const QString &text, bool serviceTakesMarkup);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    // One key's notice. Until the service has answered a Notify, its id is not known: a newer
    // notice or a withdrawal waits for that answer.
    struct Entry
    {
        uint id = 0;
        bool pending = false;
        std::optional<DesktopNotice> next;
        bool withdrawn = false;
    };

    enum class Capabilities
    {
        Unknown,
        Asked,
        Known
    };

    void askCapabilities();
    void send(const QString &key, const DesktopNotice &notice);
    void answered(const QString &key, std::optional<uint> id);
    void close(uint id);
    std::optional<QString> keyOf(uint id) const;
    void reportFailure(const QString &error);

    QDBusConnection m_bus;
    Label m_openLabel;
    QHash<QString, Entry> m_entries;
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_markup = false;
    bool m_failureReported = false;
};

// The desktop's notifier, or none when there is no session bus.
std::unique_ptr<DesktopNotifier> createFreedesktopNotifier(FreedesktopNotifier::Label openLabel);

} // namespace mivo
