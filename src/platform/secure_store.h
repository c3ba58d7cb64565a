#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace mivo {

// The platform's secure credential store, holding the one remembered password of this program.
// Every operation may fail (no keychain service on the session bus, a locked keychain): a failed
// read counts as "nothing stored", and callers never fall back to a clear-text copy.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> readPassword() = 0;
    // True when the password is now stored.
    virtual QCoro::Task<bool> writePassword(QString password) = 0;
    virtual QCoro::Task<> removePassword() = 0;
};

// Stand-in when no secure store could be registered: nothing is ever remembered.
class UnavailableSecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> readPassword() override { co_return std::nullopt; }
    QCoro::Task<bool> writePassword(QString) override { co_return false; }
    QCoro::Task<> removePassword() override { co_return; }
};

} // namespace mivo
