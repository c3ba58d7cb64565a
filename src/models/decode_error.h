#pragma once

#include <QString>

#include <stdexcept>

namespace mivo {

// An answer whose members are missing or of the wrong JSON type.
class DecodeError : public std::runtime_error
{
public:
    explicit DecodeError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

} // namespace mivo
