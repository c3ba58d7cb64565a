#pragma once

#include <QString>

namespace mivo {

// A phone number and password as typed at login, kept when the user asks to be remembered.
struct LoginCredentials
{
    QString countryCode;
    QString password;
    QString phone;
};

} // namespace mivo
