/*
 * Checks blurImage against a slow, simple reference on pseudo-random images, and on small images
 * whose outcome is known in advance. The reference averages each window pixel by pixel, so it is
 * easy to verify by reading. The data rows pair each sigma with the box radius expected for it,
 * and the comparison allows one level of difference per channel.
 */
#include "resources/widgets/shared/blur_dialog.h"

#include <QImage>
#include <QTest>

#include <cmath>

namespace {

// A plain three-times-two box blur with true division, edges clamped: what blurImage must match.
QImage referenceBlur(const QImage &image, int r)
{
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int window = 2 * r + 1;
    // Each pass blurs along x and writes its result transposed, so the next pass works on the
    // other axis. Six passes make three per axis and restore the orientation: 37x23 becomes 23x37
    // and then 37x23 again.
    for (int pass = 0; pass < 6; ++pass) {
        QImage out(img.height(), img.width(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                int s[4] = {0, 0, 0, 0};
                for (int i = -r; i <= r; ++i) {
                    // Positions outside the row repeat the edge pixel. With width 3, r = 3 and x =
                    // 0 the columns read are 0, 0, 0, 0, 1, 2, 2.
                    const QRgb p = img.pixel(std::clamp(x + i, 0, img.width() - 1), y);
                    s[0] += qAlpha(p);
                    s[1] += qRed(p);
                    s[2] += qGreen(p);
                    s[3] += qBlue(p);
                }
                // Swapped coordinates do the transposing. In this format pixel() and setPixel()
                // handle the stored premultiplied values, so colour is averaged already weighted
                // by alpha.
                out.setPixel(y, x, qRgba(s[1] / window, s[2] / window, s[3] / window, s[0] / window));
            }
        }
        img = out;
    }
    return img;
}

} // namespace

class TestBlurImage : public QObject {
    Q_OBJECT
private slots:
    void matchesTheBoxBlur_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sigma 1.5") << 1.5 << 1 << QSize(37, 23);
        QTest::newRow("sigma 3") << 3.0 << 3 << QSize(37, 23);
        // Windows wider than the image: every sample clamps to an edge.
        QTest::newRow("narrower than the window") << 3.0 << 3 << QSize(3, 5);
        QTest::newRow("one pixel") << 3.0 << 3 << QSize(1, 1);
        // Sums too large for 16 bits.
        QTest::newRow("sigma 200") << 200.0 << 200 << QSize(9, 450);
    }
    void matchesTheBoxBlur()
    {
        QFETCH(double, sigma);
        QFETCH(int, radius);
        QFETCH(QSize, size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A fixed seed makes failures repeatable; the unsigned arithmetic below wraps by
        // definition.
        quint32 seed = 7;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int a = int(seed >> 24);
                // Scaling by alpha keeps each colour at or below it, as premultiplied pixels
                // require: 200 at alpha 128 gives 200 * 128 / 255 = 100.
                image.setPixel(x, y, qRgba(int((seed >> 16) & 0xFF) * a / 255, int((seed >> 8) & 0xFF) * a / 255, int(seed & 0xFF) * a / 255, a));
            }
        }
        const QImage got = blurImage(image, sigma);
        const QImage want = referenceBlur(image, radius);
        QCOMPARE(got.size(), image.size());
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                const QRgb g = got.pixel(x, y);
                const QRgb w = want.pixel(x, y);
                // Separate rounding of the channels must not lift a colour above its alpha, which
                // would be an invalid premultiplied pixel.
                QVERIFY(qRed(g) <= qAlpha(g) && qGreen(g) <= qAlpha(g) && qBlue(g) <= qAlpha(g));
                QVERIFY2(std::abs(qAlpha(g) - qAlpha(w)) <= 1 && std::abs(qRed(g) - qRed(w)) <= 1
                             && std::abs(qGreen(g) - qGreen(w)) <= 1 && std::abs(qBlue(g) - qBlue(w)) <= 1,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    void leavesTheCallersImageAlone()
    {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setPixel(4, 4, qRgba(255, 255, 255, 255));
        // A deep copy, since a plain assignment would share the pixel data and could hide a write
        // in place.
        const QImage before = image.copy();
        const QImage got = blurImage(image, 1.5);
        QCOMPARE(image, before);
        // Rules out a blur that passes the check above by doing nothing.
        QVERIFY(got != before);
    }

    void aPlainImageStaysPlain()
    {
        QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(200, 30, 255, 255));
        const QImage got = blurImage(image, 1.5);
        // Compared exactly, edges included: a border that faded towards transparent or a rounding
        // loss would show here.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                QCOMPARE(got.pixel(x, y), qRgba(200, 30, 255, 255));
    }
};

QTEST_MAIN(TestBlurImage)
#include "tst_blur_image.moc"
