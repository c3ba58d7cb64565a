#pragma once

#include "secure_store.h"

namespace mivo {

// Secure store backed by the desktop keychain (Secret Service, macOS Keychain, Windows
// Credential Manager) through qtkeychain.
class KeychainSecureStore final : public SecureStore
{
public:
    static inline const QString defaultService = QStringLiteral("Mivo IM");
    static inline const QString passwordKey = QStringLiteral("remembered_password");

    explicit KeychainSecureStore(QString service = defaultService);

    QCoro::Task<std::optional<QString>> readPassword() override;
    QCoro::Task<bool> writePassword(QString password) override;
    QCoro::Task<> removePassword() override;

private:
    QString m_service;
};

} // namespace mivo
