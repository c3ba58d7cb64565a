/*
 * Holds the login details, user ids and chat ids of the seeded accounts as constants for tests to
 * share, so a change to the seed data has to be repeated here.
 */
#pragma once

#include <QString>

// The demo data every fresh development server starts with (devserver/seed/demo-users.json).
namespace Demo {
inline const QString CountryCode = QStringLiteral("+86");
inline const QString Password = QStringLiteral("demo1234");
// The phone numbers leave out the country code, which is kept apart in CountryCode.
inline const QString AlicePhone = QStringLiteral("13800000001");
inline const QString BobPhone = QStringLiteral("13800000002");
inline const QString CarolPhone = QStringLiteral("13800000003");
inline const QString Alice = QStringLiteral("u-alice");
inline const QString Bob = QStringLiteral("u-bob");
inline const QString Carol = QStringLiteral("u-carol");
inline const QString EchoBot = QStringLiteral("u-echo-bot");
inline const QString AliceBobChat = QStringLiteral("c-alice-bob");
inline const QString AliceCarolChat = QStringLiteral("c-alice-carol");
inline const QString HikeGroup = QStringLiteral("c-weekend-hike");
inline const QString AliceEchoChat = QStringLiteral("c-alice-echo-bot");
} // namespace Demo
