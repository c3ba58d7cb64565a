#pragma once

#include <QObject>
#include <QString>

namespace mivo {

// What a notice on the desktop says.
struct DesktopNotice
{
    QString title;
    QString body;

    bool operator==(const DesktopNotice &) const = default;
};

// The desktop's notification service. Each notice has a key of the caller's choosing; showing
// under a key that is up replaces that notice rather than adding one. Failures stay inside:
// where the desktop has no such service, notices simply do not appear.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void show(const QString &key, const DesktopNotice &notice) = 0;
    // Takes the notice down; nothing happens for a key that is not up.
    virtual void withdraw(const QString &key) = 0;

Q_SIGNALS:
    // The user clicked the notice shown under `key`.
    void activated(const QString &key);
};

// The stand-in where there is no notification service: nothing shows, nothing is said.
class SilentNotifier final : public DesktopNotifier
{
public:
    void show(const QString &, const DesktopNotice &) override {}
    void withdraw(const QString &) override {}
};

} // namespace mivo
