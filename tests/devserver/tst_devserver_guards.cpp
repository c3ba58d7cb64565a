// Library-level rules that keep one client from wearing the server down: the sign-in throttle.
#include "login_throttle.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono;

class DevServerGuardsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void throttleWaitGrowsPastFreeAttempts_data();
    void throttleWaitGrowsPastFreeAttempts();
    void throttleForgivesAndForgets();
};

namespace {

constexpr LoginThrottle::Policy TestPolicy{.freeAttempts = 3,
                                           .firstDelay = seconds(2),
                                           .maxDelay = seconds(10),
                                           .forgetAfter = seconds(100)};
const auto Start = LoginThrottle::Clock::time_point{} + hours(1);

} // namespace

void DevServerGuardsTest::throttleWaitGrowsPastFreeAttempts_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("waitSeconds"); // right after the last attempt; 0: may try now

    QTest::newRow("none") << 0 << 0;
    QTest::newRow("free") << 2 << 0;
    QTest::newRow("last free") << 3 << 2;
    QTest::newRow("doubles") << 4 << 4;
    QTest::newRow("doubles again") << 5 << 8;
    QTest::newRow("capped") << 6 << 10;
    QTest::newRow("stays capped") << 60 << 10;
}

void DevServerGuardsTest::throttleWaitGrowsPastFreeAttempts()
{
    QFETCH(int, attempts);
    QFETCH(int, waitSeconds);

    LoginThrottle throttle(TestPolicy);
    for (int i = 0; i < attempts; ++i)
        throttle.recordAttempt(u"+86\n1"_s, Start);
    const auto wait = throttle.waitFor(u"+86\n1"_s, Start);
    QCOMPARE(wait.value_or(seconds::zero()), seconds(waitSeconds));
    QVERIFY(!throttle.waitFor(u"+86\n2"_s, Start)); // other keys are not held back
    if (waitSeconds > 0) {
        // Rounded up while it lasts, over when it is over.
        QCOMPARE(throttle.waitFor(u"+86\n1"_s, Start + milliseconds(1500)).value_or(seconds(0)),
                 seconds(waitSeconds - 1));
        QVERIFY(!throttle.waitFor(u"+86\n1"_s, Start + seconds(waitSeconds)));
    }
}

void DevServerGuardsTest::throttleForgivesAndForgets()
{
    LoginThrottle throttle(TestPolicy);
    const QString key = u"10.0.0.1"_s;
    for (int i = 0; i < 3; ++i)
        throttle.recordAttempt(key, Start);
    QVERIFY(throttle.waitFor(key, Start));
    // A correct password takes back only its own attempt.
    throttle.forgive(key);
    QVERIFY(!throttle.waitFor(key, Start));
    throttle.recordAttempt(key, Start);
    QVERIFY(throttle.waitFor(key, Start));

    // A quiet key starts afresh: the next failure is a free one again.
    const auto later = Start + TestPolicy.forgetAfter;
    QVERIFY(!throttle.waitFor(key, later));
    throttle.recordAttempt(key, later);
    QVERIFY(!throttle.waitFor(key, later));

    throttle.clear(key);
    for (int i = 0; i < 2; ++i)
        throttle.recordAttempt(key, later);
    QVERIFY(!throttle.waitFor(key, later));
}

QTEST_GUILESS_MAIN(DevServerGuardsTest)
#include "tst_devserver_guards.moc"
