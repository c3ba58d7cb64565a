/*
 * Keeps preferences as keys and values in one QSettings INI file. A read turns a missing key into
 * nullopt, so callers can tell it from an empty value. Every change ends in persist(), which syncs
 * the file at once and then narrows its permissions.
 */
#include "settings_preference_store.h"

#include <QFile>
#include <QStandardPaths>

namespace mivo {

SettingsPreferenceStore::SettingsPreferenceStore() : SettingsPreferenceStore(defaultFilePath()) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath)
    : m_settings(filePath, QSettings::IniFormat)
{
}

QString SettingsPreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/mivo/mivo.conf";
}

std::optional<QString> SettingsPreferenceStore::text(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferenceStore::boolean(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    // The INI format keeps booleans as the words "true" and "false".
    const QString word = value.toString();
    if (word == u"true")
        return true;
    if (word == u"false")
        return false;
    // Any other word, such as "1" or "True", counts as unset rather than as false.
    return std::nullopt;
}

void SettingsPreferenceStore::setText(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
    persist();
}

void SettingsPreferenceStore::setBoolean(const QString &key, bool value)
{
    m_settings.setValue(key, value);
    persist();
}

void SettingsPreferenceStore::remove(const QString &key)
{
    m_settings.remove(key);
    persist();
}

void SettingsPreferenceStore::persist()
{
    // The sync comes first because it may create the file; the permissions below need a file on
    // disk to apply to.
    m_settings.sync();
    // The file holds the session token: only its owner may read it.
    QFile::setPermissions(m_settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace mivo
