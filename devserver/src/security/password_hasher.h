#pragma once

#include <QString>

// PBKDF2-HMAC-SHA256 with a random 128-bit salt per hash. The stored form carries its own
// parameters ("pbkdf2-sha256$<iterations>$<salt>$<key>", base64), so hashes written with one
// iteration count still verify after the count changes.
class PasswordHasher
{
public:
    static constexpr int DefaultIterations = 120000;
    static constexpr const char *IterationsEnvironmentVariable = "MIVO_DEVSERVER_PBKDF2_ITERATIONS";

    explicit PasswordHasher(int iterations = DefaultIterations);

    // Uses MIVO_DEVSERVER_PBKDF2_ITERATIONS when it holds a positive number (tests set it low).
    static PasswordHasher fromEnvironment();

    int iterations() const { return m_iterations; }

    QString hash(const QString &password) const;
    bool verify(const QString &password, const QString &encoded) const;

private:
    int m_iterations;
};
