#pragma once

#include <QVariant>

#include <optional>

namespace mivo {

// An optional field as a view or a database takes it: its value, or a null QVariant.
template<typename T> QVariant variantOrNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace mivo
