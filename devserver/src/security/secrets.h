#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Random identifiers, bearer tokens and the helpers that keep them safe at rest.
namespace Secrets {

// Bytes from the operating system's cryptographic generator.
QByteArray randomBytes(qsizetype count);

// A bearer token: 256 random bits, base64url without padding (43 characters).
QString newToken();

// An opaque identifier: 128 random bits as 32 lowercase hex digits.
QString newIdentifier();

// What the sessions table stores instead of the token: hex SHA-256 of its UTF-8 bytes.
QByteArray tokenHash(const QString &token);

// Compares without an early exit, so the time taken does not reveal where two secrets differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace Secrets
