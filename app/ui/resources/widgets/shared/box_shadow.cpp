/*
 * Looks up a ready-blurred picture of the shadow by key, builds it at half scale on a miss, and
 * draws it stretched to full size around the box. The offset stays out of the key because it only
 * moves the drawing, so one picture serves boxes of equal size and look wherever they stand.
 */
#include "resources/widgets/shared/box_shadow.h"

#include "resources/widgets/shared/blur_dialog.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

struct Shadow {
    QImage image;
    qreal margin = 0;
};

} // namespace

void paintBoxShadow(QPainter &painter, const QRectF &box, qreal cornerRadius, const QColor &color,
                    qreal blurRadius, qreal spread, const QPointF &offset)
{
    if (box.isEmpty() || color.alpha() == 0)
        return;
    static QCache<QString, Shadow> cache(64 * 1024); // cost in kilobytes
    const qreal sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
    const QSize size = box.size().toSize();
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blurRadius)
                            .arg(spread)
                            .arg(color.rgba());
    Shadow *shadow = cache.object(key);
    if (!shadow) {
        // Drawn at half scale: the blur hides the difference and costs a quarter.
        const qreal scale = 0.5;
        // Room on each side for the spread and three sigma of blur, so the soft edge is not cut
        // off. With blurRadius 10 and no spread, sigma is about 6.27 and the margin 19 + 1 = 20; a
        // 100x40 box then gives a 140x80 area and a 70x40 image.
        const qreal margin = spread + std::ceil(3 * sigma) + 1;
        const QSizeF full = QSizeF(size) + QSizeF(2 * margin, 2 * margin);
        QImage image((full * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is moved into blurImage.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            const QRectF grown(margin - spread, margin - spread, size.width() + 2 * spread, size.height() + 2 * spread);
            p.drawRoundedRect(grown, cornerRadius + spread, cornerRadius + spread);
        }
        // Sigma shrinks with the image, while the margin stays in full-size units for the target
        // rectangle below.
        shadow = new Shadow{blurImage(std::move(image), sigma * scale), margin};
        cache.insert(key, shadow, std::max<qsizetype>(1, shadow->image.sizeInBytes() / 1024));
    }
    const QRectF target(box.topLeft() + offset - QPointF(shadow->margin, shadow->margin),
                        QSizeF(size) + QSizeF(2 * shadow->margin, 2 * shadow->margin));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shadow->image);
    painter.restore();
}
