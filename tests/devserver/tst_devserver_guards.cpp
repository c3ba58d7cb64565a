// Library-level rules that keep one client from wearing the server down: the sign-in throttle,
// where webhooks may point, bots answering each other, and the budgets for realtime frames and
// new conversations.
#include "realtime/token_bucket.h"
#include "routes/login_throttle.h"
#include "routes/rate_window.h"
#include "webhooks/bot_reply_chain.h"
#include "webhooks/webhook_address_rules.h"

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
    void webhookAddresses_data();
    void webhookAddresses();
    void botRepliesStopAfterThreeTurns();
    void tokenBucketPassesBurstsThenARate();
    void rateWindowHoldsBackPastTheLimit();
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

void DevServerGuardsTest::webhookAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("loopback") << u"http://127.0.0.1:8081/hook"_s << true;
    QTest::newRow("loopback v6") << u"http://[::1]:8081/hook"_s << true;
    QTest::newRow("private") << u"https://192.168.1.20/hook"_s << true;
    QTest::newRow("private 10/8") << u"http://10.1.2.3/hook"_s << true;
    QTest::newRow("name") << u"https://bots.example/in"_s << true;
    QTest::newRow("just outside link-local") << u"http://169.255.0.1/"_s << true;
    QTest::newRow("metadata") << u"http://169.254.169.254/latest/meta-data/"_s << false;
    QTest::newRow("link-local") << u"http://169.254.1.1/"_s << false;
    QTest::newRow("link-local v6") << u"http://[fe80::1]/"_s << false;
    QTest::newRow("link-local v6, upper end") << u"http://[febf::1]/"_s << false;
    QTest::newRow("mapped metadata") << u"http://[::ffff:169.254.169.254]/"_s << false;
    QTest::newRow("aws v6 metadata") << u"http://[fd00:ec2::254]/"_s << false;
    QTest::newRow("alibaba metadata") << u"http://100.100.100.200/"_s << false;
    QTest::newRow("google metadata name") << u"http://metadata.google.internal/"_s << false;
    QTest::newRow("google metadata name, dot") << u"http://Metadata.Google.Internal./"_s << false;
    // IPv6 forms that carry an IPv4 address for a translator or tunnel: only public ones.
    QTest::newRow("NAT64 metadata") << u"http://[64:ff9b::a9fe:a9fe]/"_s << false;
    QTest::newRow("NAT64 loopback") << u"http://[64:ff9b::127.0.0.1]/"_s << false;
    QTest::newRow("NAT64 private") << u"http://[64:ff9b::c0a8:114]/"_s << false;
    QTest::newRow("NAT64 public") << u"http://[64:ff9b::808:808]/"_s << true;
    QTest::newRow("NAT64 local-use prefix") << u"http://[64:ff9b:1::808:808]/"_s << false;
    QTest::newRow("6to4 metadata") << u"http://[2002:a9fe:a9fe::1]/"_s << false;
    QTest::newRow("6to4 loopback") << u"http://[2002:7f00:1::]/"_s << false;
    QTest::newRow("6to4 private 10/8") << u"http://[2002:a01:203:1::5]/"_s << false;
    QTest::newRow("6to4 shared address space") << u"http://[2002:6464:64c8::]/"_s << false;
    QTest::newRow("6to4 public") << u"http://[2002:808:808::1]/"_s << true;
    QTest::newRow("IPv4-compatible metadata") << u"http://[::169.254.169.254]/"_s << false;
    QTest::newRow("IPv4-compatible loopback") << u"http://[::127.0.0.1]/"_s << false;
    QTest::newRow("IPv4-compatible private") << u"http://[::172.16.0.9]/"_s << false;
    QTest::newRow("IPv4-compatible multicast") << u"http://[::224.0.0.1]/"_s << false;
    QTest::newRow("IPv4-compatible public") << u"http://[::8.8.8.8]/"_s << true;
    QTest::newRow("global v6") << u"http://[2001:db8::1]/"_s << true;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/"_s << false;
    QTest::newRow("no host") << u"http://"_s << false;
}

void DevServerGuardsTest::webhookAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto problem = WebhookAddressRules::problemWith(QUrl(url, QUrl::StrictMode));
    QVERIFY2(problem.has_value() != allowed, qPrintable(problem.value_or(u"allowed"_s)));
}

void DevServerGuardsTest::botRepliesStopAfterThreeTurns()
{
    BotReplyChain chain;
    QVERIFY(chain.mayReachBots(u"c-1"_s, false));
    for (int turn = 0; turn < BotReplyChain::MaxBotTurns; ++turn)
        QVERIFY(chain.mayReachBots(u"c-1"_s, true));
    QVERIFY(!chain.mayReachBots(u"c-1"_s, true));
    QVERIFY(!chain.mayReachBots(u"c-1"_s, true));
    QVERIFY(chain.mayReachBots(u"c-2"_s, true)); // other conversations keep their own count
    // A person speaks: the bots may answer again.
    QVERIFY(chain.mayReachBots(u"c-1"_s, false));
    QVERIFY(chain.mayReachBots(u"c-1"_s, true));
}

void DevServerGuardsTest::tokenBucketPassesBurstsThenARate()
{
    TokenBucket bucket({.burst = 3, .perSecond = 2});
    const auto passed = [&](int tries, TokenBucket::Clock::time_point at) {
        int count = 0;
        for (int i = 0; i < tries; ++i)
            count += bucket.take(at) ? 1 : 0;
        return count;
    };
    QCOMPARE(passed(10, Start), 3); // a burst, then nothing
    QCOMPARE(passed(10, Start + milliseconds(499)), 0);
    QCOMPARE(passed(10, Start + milliseconds(500)), 1); // refills at the rate
    QCOMPARE(passed(10, Start + milliseconds(1500)), 2);
    // Quiet for long, it holds no more than a burst.
    QCOMPARE(passed(10, Start + seconds(60)), 3);
    // Turned-away events cost nothing: steady traffic at the rate keeps passing.
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(passed(5, Start + seconds(60) + milliseconds(500 * i)), 1);
}

void DevServerGuardsTest::rateWindowHoldsBackPastTheLimit()
{
    RateWindow window({.limit = 3, .window = seconds(600)});
    const QString key = u"u-1"_s;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!window.waitFor(key, Start + seconds(i)));
        window.record(key, Start + seconds(i));
    }
    // Until the oldest of the last three leaves the window, rounded up.
    QCOMPARE(window.waitFor(key, Start + seconds(2)), std::optional(seconds(598)));
    QCOMPARE(window.waitFor(key, Start + milliseconds(599500)), std::optional(seconds(1)));
    QVERIFY(!window.waitFor(u"u-2"_s, Start + seconds(2))); // other keys are not held back
    QVERIFY(!window.waitFor(key, Start + seconds(600)));
    window.record(key, Start + seconds(600));
    // One slot at a time comes free as the window slides.
    QCOMPARE(window.waitFor(key, Start + seconds(600)), std::optional(seconds(1)));
    QVERIFY(!window.waitFor(key, Start + seconds(601)));
}

QTEST_GUILESS_MAIN(DevServerGuardsTest)
#include "tst_devserver_guards.moc"
