#pragma once

#include "decode_error.h"

#include <QString>

#include <stdexcept>

namespace mivo {

// A REST call the server answered with a failure. `error` is shown to the user unchanged;
// `status` is the HTTP status of the answer (0 where none applies).
class ApiException : public std::exception
{
public:
    explicit ApiException(QString error, int status = 0)
        : m_error(std::move(error)), m_what(m_error.toUtf8()), m_status(status)
    {
    }
    const QString &error() const { return m_error; }
    int status() const { return m_status; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_error;
    QByteArray m_what;
    int m_status = 0;
};

// The request never got an HTTP answer: no connection, name resolution, TLS, reset.
class TransportError : public std::runtime_error
{
public:
    explicit TransportError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

} // namespace mivo
