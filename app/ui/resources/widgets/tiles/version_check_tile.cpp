/*
 * Paints one fixed-height row with an app icon, a name, and below the name either a status text or
 * a running bar. State changes are stored and followed by a repaint, and paintEvent works the
 * layout out anew from the members. The bar's position comes from the shared FrameTicker's time,
 * and syncFrames subscribes the tile there only while a lookup runs and the tile is visible. A
 * change of status therefore has to go through setStatus, or the frames would not start or stop.
 */
#include "resources/widgets/tiles/version_check_tile.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/image_cache.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kHeight = 52;
constexpr double kPad = 10;
constexpr double kIcon = 32;
constexpr double kGap = 10;
} // namespace

QString toString(VersionCheckStatus status)
{
    static const char *names[] = {"idle", "checking", "found", "notFound", "error"};
    // The enum's number is the index, so the names must stay in the enum's order: found is 2 and
    // gives "VersionCheckStatus.found".
    return QStringLiteral("VersionCheckStatus.") + QLatin1String(names[int(status)]);
}

VersionCheckTile::VersionCheckTile(const QString &name, const std::optional<QString> &iconUrl, VersionCheckStatus status,
                                   const std::optional<QString> &foundVersion, StorePlatform platform, QWidget *parent)
    : QWidget(parent), m_name(name), m_iconUrl(iconUrl.value_or(QString())), m_status(status),
      m_foundVersion(foundVersion), m_platform(platform)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kHeight));
    setAccessibleName(name);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &address) {
        if (address == m_iconUrl)
            update();
    });
}

VersionCheckTile::~VersionCheckTile() { FrameTicker::instance().unsubscribe(this); }

// The version defaults to none, so a call with the status alone also drops the version of an
// earlier result.
void VersionCheckTile::setStatus(VersionCheckStatus status, const std::optional<QString> &foundVersion)
{
    m_status = status;
    m_foundVersion = foundVersion;
    syncFrames();
    update();
}

QString VersionCheckTile::badgeText() const
{
    // A found status without a version gives no badge, and paintEvent then leaves that width to
    // the name.
    if (m_status == VersionCheckStatus::found && m_foundVersion)
        return QStringLiteral("v") + *m_foundVersion;
    return QString();
}

QString VersionCheckTile::statusText() const
{
    switch (m_status) {
    case VersionCheckStatus::idle: return QStringLiteral("\u2013");
    case VersionCheckStatus::checking: return QString();
    case VersionCheckStatus::found: return translate(QStringLiteral("version_check_status_found"));
    case VersionCheckStatus::notFound: return translate(QStringLiteral("version_check_status_up_to_date"));
    case VersionCheckStatus::error: return translate(QStringLiteral("version_check_status_error"));
    }
    return QString();
}

QSize VersionCheckTile::sizeHint() const { return QSize(360, int(kHeight)); }

void VersionCheckTile::syncFrames()
{
    // Only the running bar of a lookup in progress needs frames.
    if (m_status == VersionCheckStatus::checking && isVisible())
        FrameTicker::instance().subscribe(this);
    else
        FrameTicker::instance().unsubscribe(this);
}

void VersionCheckTile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A tile set to checking while hidden was not subscribed, so this is where its frames start.
    syncFrames();
}

void VersionCheckTile::hideEvent(QHideEvent *event)
{
    // Unsubscribes without asking syncFrames, since isVisible() stays true when a window is merely
    // minimised.
    FrameTicker::instance().unsubscribe(this);
    QWidget::hideEvent(event);
}

void VersionCheckTile::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The layout is worked out left to right and mirrored here: at width 360 the icon's 10 to 42
    // becomes 318 to 350.
    const auto m = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    // AlignAbsolute stops Qt from flipping the side a second time in right-to-left layouts.
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.cardBackground);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    pieces::AppIconLook look;
    look.iconUrl = m_iconUrl;
    look.platform = m_platform;
    pieces::paintAppIcon(p, m(QRectF(kPad, (kHeight - kIcon) / 2, kIcon, kIcon)), look);

    // The badge at the trailing end takes its width first, so a long name never pushes it out.
    const QString badge = badgeText();
    const QFont badgeFont = pieces::font(11, QFont::DemiBold);
    double badgeW = 0;
    if (!badge.isEmpty()) {
        badgeW = std::min(120.0, std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(badge)) + 16);
        const QRectF box = m(QRectF(width() - kPad - badgeW, (kHeight - 22) / 2, badgeW, 22));
        QColor fill = c.green;
        fill.setAlpha(30);
        p.setBrush(fill);
        p.drawRoundedRect(box, 6, 6);
        p.setFont(badgeFont);
        p.setPen(c.green);
        p.drawText(box, Qt::AlignCenter, QFontMetricsF(badgeFont).elidedText(badge, Qt::ElideRight, badgeW - 8));
    }

    const double textLeft = kPad + kIcon + kGap;
    // At width 360 a badge of 46 leaves 360 - 52 - 10 - 56 = 242 for the texts, and without one
    // 298; a very narrow tile gives 0, not a negative width.
    const double textW = std::max(0.0, width() - textLeft - kPad - (badgeW > 0 ? badgeW + kGap : 0));
    const QFont nameFont = pieces::font(12, QFont::Medium);
    const QFont statusFont = pieces::font(11);
    const double nameH = QFontMetricsF(nameFont).height();
    const double statusH = QFontMetricsF(statusFont).height();
    const double top = (kHeight - nameH - 2 - statusH) / 2;
    p.setFont(nameFont);
    p.setPen(c.textPrimary);
    p.drawText(m(QRectF(textLeft, top, textW, nameH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, textW));

    const QRectF statusBox = m(QRectF(textLeft, top + nameH + 2, textW, statusH));
    if (m_status == VersionCheckStatus::checking) {
        // A running bar without a known end: a third of the track sweeping across.
        const QRectF track(statusBox.left(), statusBox.center().y() - 1.5, statusBox.width(), 3);
        QColor trackColor = c.border;
        trackColor.setAlpha(30 * trackColor.alpha() / 255);
        p.setPen(Qt::NoPen);
        p.setBrush(trackColor);
        p.drawRoundedRect(track, 2, 2);
        const double t = double(FrameTicker::instance().frameTime() % 1500) / 1500.0;
        const double segment = track.width() / 3;
        // The segment starts just outside the track and ends just beyond it: on a track from 0 to
        // 300 its left edge goes from -100 at t = 0 through 100 at 0.5 towards 300.
        double left = track.left() - segment + t * (track.width() + segment);
        double right = left + segment;
        left = std::max(left, track.left());
        right = std::min(right, track.right());
        if (rtl) {
            // Reflects the clipped segment within the track, so 100 to 150 on a track of 0 to 300
            // becomes 150 to 200; l holds the new left while the old one is still needed.
            const double l = track.left() + track.right() - right;
            right = track.left() + track.right() - left;
            left = l;
        }
        // At t = 0 both edges sit at the track's start, so there is nothing to draw.
        if (right > left) {
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(left, track.top(), right - left, 3), 2, 2);
        }
        return;
    }
    QColor color = c.textMuted;
    if (m_status == VersionCheckStatus::found)
        color = c.green;
    else if (m_status == VersionCheckStatus::notFound)
        color = c.textTertiary;
    else if (m_status == VersionCheckStatus::error)
        color = c.red;
    p.setFont(statusFont);
    p.setPen(color);
    p.drawText(statusBox, int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
               QFontMetricsF(statusFont).elidedText(statusText(), Qt::ElideRight, textW));
}
