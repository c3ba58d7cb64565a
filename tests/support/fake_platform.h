#pragma once

#include "memory_preference_store.h"
#include "platform.h"
#include "secure_store.h"

namespace mivo::test {

// A secure store in memory that can be switched off, as when no keychain service answers.
class MemorySecureStore final : public SecureStore
{
public:
    bool available = true;
    std::optional<QString> password;

    QCoro::Task<std::optional<QString>> readPassword() override
    {
        co_return available ? password : std::nullopt;
    }
    QCoro::Task<bool> writePassword(QString value) override
    {
        if (!available)
            co_return false;
        password = value;
        co_return true;
    }
    QCoro::Task<> removePassword() override
    {
        if (available)
            password.reset();
        co_return;
    }
};

// Remembers every address handed to the system instead of opening it.
class RecordingUrlOpener final : public UrlOpener
{
public:
    QList<QUrl> opened;
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};

// A platform whose facilities the test can reach and inspect.
struct FakePlatform
{
    Platform platform;
    MemoryPreferenceStore *preferences;
    MemorySecureStore *secureStore;
    RecordingUrlOpener *urlOpener;

    FakePlatform()
    {
        auto prefs = std::make_unique<MemoryPreferenceStore>();
        auto secure = std::make_unique<MemorySecureStore>();
        preferences = prefs.get();
        secureStore = secure.get();
        platform.setPreferences(std::move(prefs));
        platform.setSecureStore(std::move(secure));
        auto opener = std::make_unique<RecordingUrlOpener>();
        urlOpener = opener.get();
        platform.setUrlOpener(std::move(opener));
    }
};

} // namespace mivo::test
