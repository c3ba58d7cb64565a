/*
 * Moves password hashing and checking onto a thread pool and posts each result back as a queued
 * call to this object's thread, where the callback runs.
 */
#include "security/password_worker.h"

#include <QThread>

PasswordWorker::PasswordWorker(const PasswordHasher &hasher, QObject *parent)
    : QObject(parent), m_hasher(hasher)
{
    // Leave a core to the event loop: a flood of sign-ins queues up here instead.
    m_pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
}

PasswordWorker::~PasswordWorker()
{
    // Clearing first drops jobs that have not started; otherwise waitForDone() would work through
    // the whole queue before returning.
    m_pool.clear();
    m_pool.waitForDone();
}

void PasswordWorker::verify(const QString &password, const QString &encoded,
                            std::function<void(bool)> done)
{
    // The job works on its own copies, so it does not depend on the caller's arguments staying
    // alive.
    m_pool.start([this, hasher = m_hasher, password, encoded, done = std::move(done)] {
        const bool ok = hasher.verify(password, encoded);
        QMetaObject::invokeMethod(
            this, [done, ok] { done(ok); }, Qt::QueuedConnection);
    });
}

void PasswordWorker::hash(const QString &password, std::function<void(QString)> done)
{
    m_pool.start([this, hasher = m_hasher, password, done = std::move(done)] {
        QString encoded = hasher.hash(password);
        QMetaObject::invokeMethod(
            this, [done, encoded = std::move(encoded)] { done(encoded); }, Qt::QueuedConnection);
    });
}
