// The desktop keychain behind the remembered password. Run twice by the test command: once
// inside a session bus with an unlocked keyring, once with no reachable bus at all.
#include "keychain_secure_store.h"
#include "test_utils.h"

#include <QTest>
#include <QUuid>

using namespace mivo;

class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripOrNothing();
};

void TestKeychain::roundTripOrNothing()
{
    const QByteArray expectation = qgetenv("MIVO_EXPECT_KEYCHAIN");
    if (expectation.isEmpty())
        QSKIP("MIVO_EXPECT_KEYCHAIN is not set (the test command sets it)");

    // A service of its own, so a developer's real entry is never touched.
    KeychainSecureStore store(u"Mivo IM test "_qs + QUuid::createUuid().toString());
    const bool written = test::run(store.writePassword(u" pass wörd "_qs));

    if (expectation == "unavailable") {
        QVERIFY(!written);
        QVERIFY(!test::run(store.readPassword()));
        test::run(store.removePassword());
        return;
    }
    QVERIFY(written);
    QCOMPARE(test::run(store.readPassword()), std::optional<QString>(u" pass wörd "_qs));
    test::run(store.removePassword());
    QVERIFY(!test::run(store.readPassword()));
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
