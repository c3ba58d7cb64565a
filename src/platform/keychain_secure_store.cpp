#include "keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace mivo {

namespace {

// Runs a keychain job to its end. Jobs delete themselves when auto-delete is on, so the
// job is kept alive here and released after its finished signal.
template<typename Job> QCoro::Task<QKeychain::Error> runJob(std::unique_ptr<Job> &job)
{
    job->setAutoDelete(false);
    // Listen before starting: a job without a keychain service may finish at once.
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    co_return job->error();
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::readPassword()
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(passwordKey);
    if (co_await runJob(job) != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainSecureStore::writePassword(QString password)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(passwordKey);
    job->setTextData(password);
    co_return co_await runJob(job) == QKeychain::NoError;
}

QCoro::Task<> KeychainSecureStore::removePassword()
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(passwordKey);
    co_await runJob(job);
}

} // namespace mivo
