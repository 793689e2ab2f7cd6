// The one rule for addresses the program may reach: https anywhere, plain http only on a loopback
// host; the backend, the stores, the sign-in emulator and picture downloads all go by it.
#include "channel/web_address.h"

#include <QtTest>

// Checks the address rule at two levels: addressRules passes whole addresses through QUrl, and
// loopbackHosts passes bare host names. Each _data method feeds the test of the same name, one run
// per row, and its column names and types must match the QFETCH lines there.
class TestWebAddress : public QObject {
    Q_OBJECT
private slots:
    void addressRules_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://is1-ssl.mzstatic.com/image/a.png" << true;
        QTest::newRow("https in capitals") << "HTTPS://EXAMPLE.COM/a" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/a.png" << true;
        // Loopback is the whole 127 block, not just 127.0.0.1.
        QTest::newRow("http loopback range") << "http://127.3.2.1/a" << true;
        QTest::newRow("http localhost") << "http://localhost/a.png" << true;
        QTest::newRow("http localhost in capitals") << "HTTP://LOCALHOST:9/a" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]/a.png" << true;
        QTest::newRow("http remote") << "http://example.com/a.png" << false;
        QTest::newRow("http private network") << "http://192.168.1.2/a" << false;
        QTest::newRow("http any address") << "http://0.0.0.0/a" << false;
        QTest::newRow("http loopback lookalike") << "http://127.0.0.1.example.com/a.png" << false;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com/a" << false;
        QTest::newRow("file") << "file:///tmp/a.png" << false;
        QTest::newRow("qrc") << "qrc:/icons/a.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://example.com/a.png" << false;
        // The https scheme alone is not enough; there has to be a host as well.
        QTest::newRow("https without host") << "https:///a" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addressRules()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(web_address::isHttpsOrLoopback(QUrl(address)), allowed);
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("Localhost") << "Localhost" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.255.255.254") << "127.255.255.254" << true;
        // A bare host has no square brackets, unlike the same address inside a URL in the table
        // above.
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        QTest::newRow("::2") << "::2" << false;
        QTest::newRow("name") << "example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(web_address::isLoopbackHost(host), loopback);
    }
};

QTEST_GUILESS_MAIN(TestWebAddress)
#include "tst_web_address.moc"
