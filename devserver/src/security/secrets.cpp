/*
 * Draws random bytes from the system generator, encodes them as tokens and identifiers, and
 * supplies the digest and comparison for checking such values.
 */
#include "security/secrets.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <cstring>

namespace Secrets {

QByteArray randomBytes(qsizetype count)
{
    // Rounds up to whole 32-bit words: 5 bytes need (5 + 3) / 4 = 2 words, and the 3 spare bytes
    // are not copied.
    QList<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(count, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.constData(), size_t(count));
    return bytes;
}

QString newToken()
{
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newIdentifier()
{
    return QString::fromLatin1(randomBytes(16).toHex());
}

QByteArray tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false; // lengths are public (fixed-size hashes and keys)
    // Collects the differences of all byte pairs, so diff stays 0 only if every pair matches; two
    // empty inputs compare equal.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace Secrets
