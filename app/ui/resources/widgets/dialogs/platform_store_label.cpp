/*
 * Draws a store's icon and name by hand and swaps their sides in right-to-left layouts. sizeHint()
 * and paintEvent() share the same icon size, gap and rounded font, so a change to one has to be
 * made in the other. A theme change needs only a repaint, because the text colour is read while
 * painting.
 */
#include "resources/widgets/dialogs/platform_store_label.h"

#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "system/theme/current_theme.h"

#include <QPainter>

PlatformStoreLabel::PlatformStoreLabel(StorePlatform platform, double fontSize, QWidget *parent)
    : QWidget(parent), m_platform(platform), m_fontSize(fontSize)
{
    setToolTip(pieces::platformTooltip(platform));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

QString PlatformStoreLabel::storeName(StorePlatform platform)
{
    return platform == StorePlatform::android ? QStringLiteral("Google Play") : QStringLiteral("App Store");
}

QSize PlatformStoreLabel::sizeHint() const
{
    const QFontMetrics metrics(pieces::font(int(m_fontSize + 0.5)));
    // A font size of 11 gives a 13 pixel icon, followed by a gap of 4, the text width and 1 spare
    // pixel.
    const int icon = int(m_fontSize + 2 + 0.5);
    return QSize(icon + 4 + metrics.horizontalAdvance(storeName(m_platform)) + 1,
                 std::max(icon, metrics.height()));
}

void PlatformStoreLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CustomThemes &colors = CurrentTheme::instance().colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double icon = m_fontSize + 2;
    const double top = (height() - icon) / 2.0;
    const QRectF box(rtl ? width() - icon : 0, top, icon, icon);
    pieces::paintPlatformIcon(p, box, m_platform);
    p.setPen(colors.textSecondary);
    p.setFont(pieces::font(int(m_fontSize + 0.5)));
    const QRectF text = rtl ? QRectF(0, 0, width() - icon - 4, height()) : QRectF(icon + 4, 0, width() - icon - 4, height());
    // AlignAbsolute stops Qt from mirroring left and right once more, since rtl has already chosen
    // the side.
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, storeName(m_platform));
}
