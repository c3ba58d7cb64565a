#pragma once

#include "preference_store.h"

#include <QHash>
#include <QVariant>

namespace mivo {

// Preferences that live only as long as the process: the stand-in when no persistent
// store could be registered, and the store tests use.
class MemoryPreferenceStore final : public PreferenceStore
{
public:
    std::optional<QString> text(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.cend() || it->typeId() != QMetaType::QString)
            return std::nullopt;
        return it->toString();
    }
    std::optional<bool> boolean(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.cend() || it->typeId() != QMetaType::Bool)
            return std::nullopt;
        return it->toBool();
    }
    void setText(const QString &key, const QString &value) override { m_values[key] = value; }
    void setBoolean(const QString &key, bool value) override { m_values[key] = value; }
    void remove(const QString &key) override { m_values.remove(key); }

    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace mivo
