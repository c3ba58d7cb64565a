#pragma once

#include <QString>

#include <optional>

namespace mivo {

// Key-value store for the user's preferences (texts and booleans) that outlives the process.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> text(const QString &key) const = 0;
    virtual std::optional<bool> boolean(const QString &key) const = 0;
    virtual void setText(const QString &key, const QString &value) = 0;
    virtual void setBoolean(const QString &key, bool value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace mivo
