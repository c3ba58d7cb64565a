#pragma once

#include <QObject>

#include <optional>

namespace mivo {

// What the desktop says about light and dark, where it says anything.
class SystemColorScheme : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True for dark, false for light; none while the desktop has published no preference.
    virtual std::optional<bool> prefersDark() const = 0;

Q_SIGNALS:
    void changed();
};

// The stand-in where nothing tells: the light theme, as before there was a dark one.
class SilentColorScheme final : public SystemColorScheme
{
public:
    std::optional<bool> prefersDark() const override { return std::nullopt; }
};

} // namespace mivo
