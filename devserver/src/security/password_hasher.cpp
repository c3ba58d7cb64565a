/*
 * Turns passwords into text that describes its own parameters, and checks passwords against such
 * text. Both directions go through derive. verify takes the iterations, the salt and even the key
 * length from the stored text, not from m_iterations or the constants above it, so those can
 * change without breaking old hashes.
 */
#include "security/password_hasher.h"

#include "security/secrets.h"

#include <QPasswordDigestor>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

constexpr auto Scheme = "pbkdf2-sha256"_L1;
constexpr qsizetype SaltBytes = 16;
constexpr qsizetype KeyBytes = 32;
// Refuse absurd stored counts so a damaged row cannot stall the server.
constexpr int MaxIterations = 10'000'000;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations, qsizetype size)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, quint64(size));
}

} // namespace

// Held to the range verify accepts; a count outside it would produce hashes that could never be
// verified.
PasswordHasher::PasswordHasher(int iterations) : m_iterations(qBound(1, iterations, MaxIterations))
{
}

PasswordHasher PasswordHasher::fromEnvironment()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue(IterationsEnvironmentVariable, &ok);
    // Unset, unreadable, zero and negative values all give the default. One above the maximum
    // passes here and is cut by the constructor.
    return PasswordHasher(ok && fromEnv > 0 ? fromEnv : DefaultIterations);
}

QString PasswordHasher::hash(const QString &password) const
{
    const QByteArray salt = Secrets::randomBytes(SaltBytes);
    const QByteArray key = derive(password, salt, m_iterations, KeyBytes);
    // Base64 has no "$", so verify can split the text back into exactly four parts.
    return Scheme + u'$' + QString::number(m_iterations) + u'$' +
           QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(key.toBase64());
}

bool PasswordHasher::verify(const QString &password, const QString &encoded) const
{
    const QStringList parts = encoded.split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // An empty key must be refused: deriving zero bytes would match it for every password.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.isEmpty())
        return false;
    return Secrets::constantTimeEquals(
        derive(password, salt.decoded, iterations, key.decoded.size()), key.decoded);
}
