#include <QTest>
class TestWsClient : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestWsClient)
#include "tst_ws_client.moc"
