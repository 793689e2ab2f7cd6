/*
 * Checks the picture cache and the icon widget that draws from it against a scripted local HTTP
 * server, from one shared download through refusals and the time limit to memory eviction. A call
 * to picture() both starts a download and reports its state, so the tests ask once, let the event
 * loop run, then ask again. Request counts on the server show whether an answer came from the
 * cache or from a new download. The time limit tests swap in a virtual clock before the first
 * request, while the waits for the network stay in real time.
 */
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/shared/image_cache.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// A picture of noise: a real PNG that does not compress below a few hundred kilobytes.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Unsigned arithmetic wraps at 32 bits, and the start value is fixed, so each call
            // with the same side yields the same picture. The test can therefore measure one
            // call's size and serve the bytes of another.
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes and has to be open before the save. With a device
    // there is no file name to take the format from, hence the explicit "PNG".
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pngBytes(const QColor &color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the event loop until the cache has an answer for the address (or a second passes).
ImageCache::State settle(ImageCache &cache, const QString &address)
{
    // The first pass may itself start the download. If all 100 waits of 10 ms run out, the caller
    // gets loading back, and its comparison fails instead of hanging.
    for (int i = 0; i < 100; ++i) {
        const ImageCache::State state = cache.picture(address, QSize(16, 16)).state;
        if (state != ImageCache::State::loading)
            return state;
        QTest::qWait(10);
    }
    return ImageCache::State::loading;
}

} // namespace

// The test framework runs init and cleanup around each data row too, so request counts, limits and
// remembered failures start afresh every time.
class TestImageCache : public QObject {
    Q_OBJECT
private:
    ScriptedHttpServer *m_server = nullptr;
    ImageCache *m_cache = nullptr;

private slots:
    void init()
    {
        m_server = new ScriptedHttpServer(this);
        m_cache = new ImageCache(this);
        // The icons are given only an address and a size, so the cache has to be installed as the
        // shared instance before a test creates one.
        ImageCache::setInstance(m_cache);
    }
    void cleanup()
    {
        // Uninstalled before it is deleted, so the shared instance never points at a destroyed
        // cache.
        ImageCache::setInstance(nullptr);
        delete m_cache;
        delete m_server;
    }

    void twoRowsOfOneAddressMakeOneRequest()
    {
        // The 50 ms delay keeps the first download under way while the second icon asks for the
        // same address.
        m_server->route("GET", QStringLiteral("/icon.png"),
                        ScriptedResponse::ok(pngBytes(Qt::red), "image/png").delayed(std::chrono::milliseconds(50)));
        const QString address = m_server->url(QStringLiteral("/icon.png")).toString();
        QSignalSpy arrived(m_cache, &ImageCache::pictureChanged);
        AppIcon first(address, 32);
        AppIcon second(address, 24);
        first.show();
        second.show();
        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), address);
        // Both sizes come from the one download, scaled to what each asks for.
        const ImageCache::Picture big = m_cache->picture(address, QSize(32, 32));
        const ImageCache::Picture small = m_cache->picture(address, QSize(24, 24));
        QCOMPARE(big.state, ImageCache::State::ready);
        QCOMPARE(small.pixmap.size(), QSize(24, 24));
        QCOMPARE(big.pixmap.toImage().pixelColor(16, 16), QColor(Qt::red));
        // Counted last, so the two direct picture() calls above are covered as well as the icons.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void failuresGiveThePlaceholder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address"); // when set, used instead of the server's path
        QTest::newRow("404") << QStringLiteral("/missing.png") << QString();
        QTest::newRow("not an image") << QStringLiteral("/text.png") << QString();
        QTest::newRow("too big") << QStringLiteral("/big.png") << QString();
        QTest::newRow("redirect to file") << QStringLiteral("/redirect.png") << QString();
        QTest::newRow("file") << QString() << QStringLiteral("file:///etc/hostname");
        QTest::newRow("data") << QString() << QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
        QTest::newRow("ftp") << QString() << QStringLiteral("ftp://127.0.0.1/icon.png");
        QTest::newRow("http elsewhere") << QString() << QStringLiteral("http://example.com/icon.png");
        QTest::newRow("no scheme") << QString() << QStringLiteral("/icon.png");
    }
    void failuresGiveThePlaceholder()
    {
        QFETCH(QString, path);
        QFETCH(QString, address);
        m_cache->setMaxBodyBytes(64 * 1024);
        // Declared as a PNG but holding text, so the failure has to come from the body and not
        // from the content type.
        m_server->route("GET", QStringLiteral("/text.png"), ScriptedResponse::ok("hello, not a picture", "image/png"));
        m_server->route("GET", QStringLiteral("/big.png"), ScriptedResponse::ok(noisePng(200), "image/png"));
        m_server->route("GET", QStringLiteral("/redirect.png"),
                        ScriptedResponse::withStatus(302).header("Location", "file:///etc/hostname"));
        QVERIFY(noisePng(200).size() > 64 * 1024);
        const QString target = address.isEmpty() ? m_server->url(path).toString() : address;
        AppIcon icon(target, 32);
        icon.show();
        QCOMPARE(settle(*m_cache, target), ImageCache::State::failed);
        // Refused addresses never reach the network.
        if (!address.isEmpty())
            QCOMPARE(m_server->requestCount(), 0);
        // The icon paints the gradient placeholder (opaque in its centre), not an empty square.
        const QImage image = icon.grab().toImage();
        QCOMPARE(image.pixelColor(4, 16).alpha(), 255);
        // A failed address is not fetched again by the next row.
        const int requests = m_server->requestCount();
        AppIcon again(target, 32);
        again.show();
        QTest::qWait(20);
        QCOMPARE(m_server->requestCount(), requests);
    }

    void aStalledAnswerEndsAtTheTimeCap()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scoped(clock);
        m_server->route("GET", QStringLiteral("/slow.png"), ScriptedResponse::neverAnswer());
        const QString address = m_server->url(QStringLiteral("/slow.png")).toString();
        QSignalSpy changed(m_cache, &ImageCache::pictureChanged);
        QCOMPARE(m_cache->picture(address, QSize(16, 16)).state, ImageCache::State::loading);
        // The request has to reach the server before the clock moves, so that the time runs out on
        // a missing answer.
        QVERIFY(m_server->waitForRequests(1));
        clock.advance(std::chrono::milliseconds(14000));
        // Gives an expiry that came too early the chance to be delivered; without it the loading
        // check could pass too soon. 14000 ms must still be loading, and 1000 ms more makes the
        // 15000 ms limit.
        QTest::qWait(20);
        QCOMPARE(m_cache->picture(address, QSize(16, 16)).state, ImageCache::State::loading);
        clock.advance(std::chrono::milliseconds(1000));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(m_cache->picture(address, QSize(16, 16)).state, ImageCache::State::failed);
    }

    // The time cap of a download ends with the download, not 15 s later.
    void anEndedDownloadLeavesNoTimeCapBehind_data()
    {
        QTest::addColumn<int>("status");
        // The state travels as an int, which a test column takes without registering the enum as a
        // metatype.
        QTest::addColumn<int>("settled");
        QTest::newRow("picture") << 200 << int(ImageCache::State::ready);
        QTest::newRow("404") << 404 << int(ImageCache::State::failed);
    }
    void anEndedDownloadLeavesNoTimeCapBehind()
    {
        QFETCH(int, status);
        QFETCH(int, settled);
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scoped(clock);
        m_server->route("GET", QStringLiteral("/icon.png"),
                        status == 200 ? ScriptedResponse::ok(pngBytes(Qt::blue), "image/png")
                                      : ScriptedResponse::withStatus(status));
        const QString address = m_server->url(QStringLiteral("/icon.png")).toString();
        QCOMPARE(m_cache->picture(address, QSize(16, 16)).state, ImageCache::State::loading);
        QCOMPARE(clock.pendingSleepers(), 1);
        QCOMPARE(int(settle(*m_cache, address)), settled);
        // settle() waits in real time and nothing advances the virtual clock, so the sleeper can't
        // have run out: it reaches zero only if the end of the download cancels it.
        QTRY_COMPARE(clock.pendingSleepers(), 0);
    }

    void memoryCapDropsScaledPicturesNotTheirSource()
    {
        m_server->route("GET", QStringLiteral("/icon.png"), ScriptedResponse::ok(pngBytes(Qt::blue), "image/png"));
        const QString address = m_server->url(QStringLiteral("/icon.png")).toString();
        m_cache->setMemoryCapBytes(64 * 1024);
        m_cache->picture(address, QSize(16, 16));
        QCOMPARE(settle(*m_cache, address), ImageCache::State::ready);
        // Many sizes push each other out of the small cap; each is scaled again from the one download.
        for (int side = 20; side < 120; side += 4)
            QCOMPARE(m_cache->picture(address, QSize(side, side)).state, ImageCache::State::ready);
        // The 16 by 16 picture was the first one made; whether or not it was dropped since, it
        // must come back without a second request.
        QCOMPARE(m_cache->picture(address, QSize(16, 16)).pixmap.size(), QSize(16, 16));
        QCOMPARE(m_server->requestCount(), 1);
    }
};

QTEST_MAIN(TestImageCache)
#include "tst_image_cache.moc"
