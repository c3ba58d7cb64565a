/*
 * Declares the file-backed preference store, in which one QSettings object serves all reads and
 * writes and each setter syncs the file before it returns.
 */
#pragma once

#include "preference_store.h"

#include <QSettings>

namespace mivo {

// Preferences kept in an INI file ($XDG_CONFIG_HOME/mivo/mivo.conf on Linux).
class SettingsPreferenceStore final : public PreferenceStore
{
public:
    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString &filePath);

    static QString defaultFilePath();

    std::optional<QString> text(const QString &key) const override;
    // Nullopt also when the stored value is neither "true" nor "false".
    std::optional<bool> boolean(const QString &key) const override;
    void setText(const QString &key, const QString &value) override;
    void setBoolean(const QString &key, bool value) override;
    void remove(const QString &key) override;

private:
    void persist();

    mutable QSettings m_settings;
};

} // namespace mivo
