#pragma once

#include "security/password_hasher.h"

#include <QObject>
#include <QThreadPool>

#include <functional>

// Runs password hashing and checking on worker threads: PBKDF2 with its full round count takes
// long enough to stall every other request and connection if it ran on the event loop. Results
// come back on this object's thread. The destructor waits for running jobs and drops queued
// ones, and a result still in flight dies with this object, so no callback runs after it.
class PasswordWorker : public QObject
{
    Q_OBJECT

public:
    explicit PasswordWorker(const PasswordHasher &hasher, QObject *parent = nullptr);
    ~PasswordWorker() override;

    void verify(const QString &password, const QString &encoded, std::function<void(bool)> done);
    void hash(const QString &password, std::function<void(QString)> done);

private:
    PasswordHasher m_hasher;
    QThreadPool m_pool;
};
