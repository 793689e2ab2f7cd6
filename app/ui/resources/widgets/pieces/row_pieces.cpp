/*
 * Paints small table and sidebar pieces with a caller's QPainter, inside a rectangle the caller
 * gives. Nothing here remembers a piece between calls: state comes in as arguments, colours are
 * read from the current theme at paint time, and the width helpers measure with the same fonts the
 * painters use, so layout and drawing agree. Status badges go in two steps, first a look built
 * from label and theme, then the painting of that look. App icons go through the image cache and
 * fall back to a gradient placeholder. What is kept across calls is a table of fonts and the
 * placeholder pixmaps.
 */
#include "resources/widgets/pieces/row_pieces.h"

#include "resources/widgets/pieces/glyphs.h"
#include "resources/widgets/pieces/text_cache.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/kit_icons.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPixmapCache>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace pieces {
namespace {

// Shared by the unranked badge and the zero change, so both show "nothing" with the same sign.
const QString kEnDash = QStringLiteral("\u2013");

// The colour is taken by value, so a caller can wash a background with it and still use its own
// opaque copy for the text.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Text set in one line in the rect with the given alignment, elided when it overflows.
void drawLine(QPainter &p, const QRectF &rect, const QString &text, const QFont &f, const QColor &color,
              Qt::Alignment align)
{
    text_cache::paintLine(p, rect, text, f, color, align);
}

} // namespace

QFont font(int pixelSize, QFont::Weight weight)
{
    // Fonts are asked for in every painted row: keep one per size and weight while the
    // application font stays the same.
    static QHash<int, QFont> fonts;
    static QString family;
    const QFont base = QGuiApplication::font();
    // Stored fonts were copied from the application font, so a new family makes them stale and
    // empties the table.
    if (base.family() != family) {
        fonts.clear();
        family = base.family();
    }
    // Size and weight share one integer: 13 px at DemiBold (600) gives 13600, and 14 px at the
    // same weight gives 14600, so sizes do not run into each other.
    const int key = pixelSize * 1000 + int(weight);
    auto it = fonts.constFind(key);
    if (it != fonts.constEnd())
        return *it;
    // Starting from the application font keeps its other settings; size and weight are the ones
    // replaced.
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    fonts.insert(key, f);
    return f;
}

// ---- Rank badge ----

QColor rankBandColor(int rank)
{
    // The limits are tested in rising order, so each test needs just its upper bound: 10 is still
    // green, 11 falls through to yellow, and 101 passes every test and ends up red. Zero and
    // negative ranks count as unranked.
    if (rank <= 0)
        return QColor(0xFF606060);
    if (rank <= 10)
        return QColor(0xFF32D74B);
    if (rank <= 50)
        return QColor(0xFFFFD60A);
    if (rank <= 100)
        return QColor(0xFFFF9F0A);
    return QColor(0xFFFF453A);
}

QString rankText(int rank) { return rank <= 0 ? kEnDash : QStringLiteral("#") + QString::number(rank); }

// Several flags may be set at once, so the order of the tests decides. A state that is both paused
// and fetching shows as paused.
RankBadgeCase rankBadgeCase(const RankBadgeState &state, bool hasRetry)
{
    if (state.paused)
        return RankBadgeCase::paused;
    if (state.fetching)
        return RankBadgeCase::fetching;
    if (state.pending)
        return RankBadgeCase::pending;
    // A failure without a retry action falls through to the rank: rank 7 with failed set still
    // shows "#7", and rank 0 shows the dash.
    if (state.failed && hasRetry)
        return RankBadgeCase::retry;
    return RankBadgeCase::rank;
}

// Resolves the case once, then switches on it twice: first for the tint, because the washed box
// must lie under everything else, then for the content on top.
void paintRankBadge(QPainter &p, const QRectF &rect, const RankBadgeState &state, bool hasRetry, int spinnerAngle)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const RankBadgeCase which = rankBadgeCase(state, hasRetry);
    QColor tint;
    switch (which) {
    case RankBadgeCase::paused: tint = c.textTertiary; break;
    case RankBadgeCase::fetching: tint = c.green; break;
    case RankBadgeCase::pending: tint = c.yellow; break;
    case RankBadgeCase::retry: tint = c.red; break;
    case RankBadgeCase::rank: tint = rankBandColor(state.rank); break;
    }
    // Centring uses the fixed height and not the rect's: in a row from 0 to 38 the middle is 19,
    // so the box runs from 7 to 31.
    const QRectF box(rect.left(), rect.center().y() - kRankBadgeHeight / 2, rect.width(), kRankBadgeHeight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Alpha 40 of 255 is roughly 16 percent, a faint wash that leaves the full-strength content
    // readable.
    p.setBrush(withAlpha(tint, 40));
    p.drawRoundedRect(box, 6, 6);
    const QPointF mid = box.center();
    switch (which) {
    case RankBadgeCase::paused:
        paintKitIcon(p, KitIcon::pause, QRectF(mid.x() - 7, mid.y() - 7, 14, 14), c.textTertiary);
        break;
    case RankBadgeCase::fetching:
        glyphs::paintSpinner(p, QRectF(mid.x() - 7, mid.y() - 7, 14, 14), 1.5, c.green, spinnerAngle);
        break;
    case RankBadgeCase::pending:
        // The brush still holds the faint wash from the box, so it must be replaced for a solid
        // dot; the pen is still off, so the dot gets no outline.
        p.setBrush(c.yellow);
        p.drawEllipse(mid, 3.5, 3.5);
        break;
    case RankBadgeCase::retry:
        drawLine(p, box, translate(QStringLiteral("retry")), font(11, QFont::Bold), c.red, Qt::AlignCenter);
        break;
    case RankBadgeCase::rank:
        drawLine(p, box, rankText(state.rank), font(13, QFont::Bold), tint, Qt::AlignCenter);
        break;
    }
    p.restore();
}

// ---- Change chip ----

void paintChangeChip(QPainter &p, const QRectF &rect, int change)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    p.save();
    // This early exit has to restore the painter itself, as it skips the restore at the end.
    if (change == 0) {
        drawLine(p, rect, kEnDash, font(13), c.textMuted, Qt::AlignCenter);
        p.restore();
        return;
    }
    const QColor color = change > 0 ? c.green : c.red;
    // Widening to 64 bits before taking the absolute value matters for the smallest int, whose
    // positive counterpart does not fit in an int.
    const QString number = QString::number(std::abs(qint64(change)));
    const QFont f = font(13, QFont::DemiBold);
    const double textWidth = text_cache::advance(number, f);
    const double arrow = 12, gap = 2;
    // Arrow, gap and number are centred as one group. A number 8 wide makes 12 + 2 + 8 = 22, which
    // in a 90 wide rect starts at 45 - 11 = 34. When the group is too wide it is cut to the rect,
    // and the number's share shrinks.
    const double total = std::min(rect.width(), arrow + gap + textWidth);
    const double left = rect.center().x() - total / 2;
    const double mid = rect.center().y();
    paintKitIcon(p, change > 0 ? KitIcon::arrowUp : KitIcon::arrowDown,
                  QRectF(left, mid - arrow / 2, arrow, arrow), color);
    // AlignAbsolute asks for the physical left, so the number stays right after the arrow whatever
    // the layout direction.
    drawLine(p, QRectF(left + arrow + gap, rect.top(), total - arrow - gap, rect.height()), number, f, color,
             Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    p.restore();
}

// ---- Stat bar ----

double statBarFill(int value) { return std::clamp(value / 100.0, 0.0, 1.0); }

// Must keep the same gap of 6 and the same font as paintStatBar, or the number would be elided or
// leave a hole. Text 15.2 wide gives 60 + 6 + 16 = 82.
double statBarWidth(int value)
{
    return kStatBarTrackWidth + 6 + std::ceil(text_cache::advance(QString::number(value), font(13, QFont::DemiBold)));
}

void paintStatBar(QPainter &p, const QRectF &rect, int value, const QColor &color, Qt::LayoutDirection direction)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool rtl = direction == Qt::RightToLeft;
    const double mid = rect.center().y();
    // In a right-to-left layout the track moves to the right edge, its fill grows leftwards and
    // the number goes to its left.
    const double trackLeft = rtl ? rect.right() - kStatBarTrackWidth : rect.left();
    const QRectF track(trackLeft, mid - 2.5, kStatBarTrackWidth, 5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.border);
    p.drawRoundedRect(track, 3, 3);
    // 45 fills 27 of the 60 pixels. The limit applies to the fill alone: 150 fills the whole track
    // but is still written as "150".
    const double fillWidth = kStatBarTrackWidth * statBarFill(value);
    if (fillWidth > 0) {
        const QRectF fill = rtl ? QRectF(track.right() - fillWidth, track.top(), fillWidth, track.height())
                                : QRectF(track.left(), track.top(), fillWidth, track.height());
        p.setBrush(color);
        // Short fills get a smaller horizontal radius: a value of 5 is 3 pixels wide, so its
        // radius is 1.5.
        p.drawRoundedRect(fill, std::min(3.0, fillWidth / 2), 3);
    }
    // The number gets what the track and the gap leave over, down to zero in a rect narrower than
    // 66.
    const double textWidth = std::max(0.0, rect.width() - kStatBarTrackWidth - 6);
    const QRectF text = rtl ? QRectF(rect.left(), rect.top(), textWidth, rect.height())
                            : QRectF(track.right() + 6, rect.top(), textWidth, rect.height());
    drawLine(p, text, QString::number(value), font(13, QFont::DemiBold), color,
             (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    p.restore();
}

// ---- Status badge ----

QString firstCharacter(const QString &label, const QString &fallback)
{
    if (label.isEmpty())
        return fallback;
    // Splitting at grapheme boundaries keeps an emoji built from several code units, or a letter
    // with a combining accent, in one piece, where taking one QChar could cut it apart.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
    const qsizetype end = finder.toNextBoundary();
    return label.left(end > 0 ? end : 1);
}

// The look stores copies of the theme's colours and the translated tooltip, so it has to be built
// again after a theme or language change. The letter "N" appears just for a compact badge with an
// empty label.
StatusBadgeLook newEntryBadge(const QString &label, bool compact)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    return StatusBadgeLook{compact ? firstCharacter(label, QStringLiteral("N")) : label, c.textOnColor,
                           {c.goldStart, c.goldMiddle, c.goldEnd}, compact,
                           translate(QStringLiteral("tooltip_new_entry"))};
}

// Works like newEntryBadge, but with two fixed reds, so a theme change can affect its text colour
// and not its gradient.
StatusBadgeLook droppedOutBadge(const QString &label, bool compact)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    return StatusBadgeLook{compact ? firstCharacter(label, QStringLiteral("O")) : label, c.textOnColor,
                           {QColor(0xFFD32F2F), QColor(0xFFF44336)}, compact,
                           translate(QStringLiteral("tooltip_dropped_out"))};
}

namespace {
// Measuring and painting both start from this font, so the width computed for a badge fits its
// label. The spacing is set on a copy and does not reach the shared font table.
QFont statusFont()
{
    QFont f = font(9, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}
} // namespace

double statusBadgeWidth(const StatusBadgeLook &look)
{
    // A compact badge is as wide as it is high, whatever its label measures.
    if (look.compact)
        return kStatusBadgeHeight;
    // The 16 is 8 pixels of padding on each side: a label 40.3 wide gives 41 + 16 = 57.
    return std::ceil(text_cache::advance(look.label, statusFont())) + 16;
}

void paintStatusBadge(QPainter &p, const QRectF &rect, const StatusBadgeLook &look, Qt::LayoutDirection direction)
{
    const bool rtl = direction == Qt::RightToLeft;
    const double w = std::min(rect.width(), statusBadgeWidth(look));
    const QRectF box(rtl ? rect.right() - w : rect.left(), rect.center().y() - kStatusBadgeHeight / 2, w,
                     kStatusBadgeHeight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top leading corner to the bottom trailing one, so it is mirrored
    // together with the layout.
    QLinearGradient gradient(rtl ? box.topRight() : box.topLeft(), rtl ? box.bottomLeft() : box.bottomRight());
    const int stops = int(look.gradient.size());
    // Three colours land at 0, 0.5 and 1. A single colour is placed at 0, which avoids dividing by
    // zero.
    for (int i = 0; i < stops; ++i)
        gradient.setColorAt(stops == 1 ? 0.0 : double(i) / (stops - 1), look.gradient[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(box, 6, 6);
    // The label scales down to fit the inner width.
    QFont f = statusFont();
    // A compact badge has no padding to subtract, so its letter may use the whole box.
    const double inner = look.compact ? box.width() : box.width() - 16;
    const double natural = text_cache::advance(look.label, f);
    if (natural > inner && natural > 0) {
        // An inner width of 41 for a label of 50 gives 9 * 41 / 50 = 7.38, rounded down to 7
        // pixels. The size stops at 5 so that very tight badges keep some legible text.
        f.setPixelSize(std::max(5, int(std::floor(9 * inner / natural))));
    }
    text_cache::paintLine(p, box, look.label, f, look.textColor, Qt::AlignCenter);
    p.restore();
}

// ---- Platform icon ----

QColor platformColor(StorePlatform platform)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // Any value other than android takes the App Store colour; the tooltip and the glyph make the
    // same split.
    return platform == StorePlatform::android ? c.googlePlayColor : c.appStoreColor;
}

QString platformTooltip(StorePlatform platform)
{
    return translate(platform == StorePlatform::android ? QStringLiteral("platform_tooltip_android")
                                                        : QStringLiteral("platform_tooltip_ios"));
}

void paintPlatformIcon(QPainter &p, const QRectF &square, StorePlatform platform, const QColor &color)
{
    paintKitIcon(p, platform == StorePlatform::android ? KitIcon::android : KitIcon::apple, square,
                  color.isValid() ? color : platformColor(platform));
}

// ---- Country badge ----

QString countryBadgeText(const QString &code) { return countryFlag(code) + QLatin1Char(' ') + countryShortName(code); }

void paintCountryBadge(QPainter &p, const QRectF &rect, const QString &code, Qt::LayoutDirection direction)
{
    // The direction picks the side the 52 wide box is set against and also the side its text is
    // aligned to.
    const QRectF box(direction == Qt::RightToLeft ? rect.right() - kCountryBadgeWidth : rect.left(), rect.top(),
                     std::min(kCountryBadgeWidth, rect.width()), rect.height());
    p.save();
    drawLine(p, box, countryBadgeText(code), font(11), CurrentTheme::instance().colors().textTertiary,
             (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    p.restore();
}

// ---- App icon ----

double appIconBadgeDiameter(double size) { return std::clamp(0.46 * size, 10.0, 18.0); }

// A rect that is not square counts as a square of its shorter side at the top left. For an icon of
// 32 the diameter is 14.72 and the overhang about 3.24, so the circle starts at about 20.52 and
// ends at about 35.24, outside the icon.
QRectF appIconBadgeRect(const QRectF &square)
{
    const double size = std::min(square.width(), square.height());
    const double d = appIconBadgeDiameter(size);
    const double overhang = 0.22 * d;
    return QRectF(square.left() + size + overhang - d, square.top() + size + overhang - d, d, d);
}

namespace {
// Expects a square box, since all proportions come from its width. It serves both direct painting
// and the cached pixmap, so the two look alike.
void drawPlaceholder(QPainter &p, const QRectF &box, const QColor &start, const QColor &end)
{
    const double size = box.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(box, 0.22 * size, 0.22 * size);
    // The glyph is centred at 0.45 of the side, 14.4 for a square of 32.
    const double glyph = 0.45 * size;
    paintKitIcon(p, KitIcon::appsGrid, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
                  QColor(0xB3FFFFFF));
    p.restore();
}
} // namespace

void paintAppIconPlaceholder(QPainter &p, const QRectF &square, const AppIconLook &look)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const double size = std::min(square.width(), square.height());
    const QColor start = look.gradientStart.value_or(c.accent);
    const QColor end = look.gradientEnd.value_or(QColor(0xFF9B5DE5));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Under scaling, rotation or shear a stored pixmap would be resampled and blur, so the
    // placeholder is then drawn directly.
    if (p.transform().type() > QTransform::TxTranslate) {
        drawPlaceholder(p, QRectF(square.topLeft(), QSizeF(size, size)), start, end);
        return;
    }
    // Every row shows placeholders of a few sizes and colours: draw each once.
    const QString key = QStringLiteral("tf-placeholder/%1/%2/%3/%4")
                            .arg(size, 0, 'f', 1)
                            .arg(start.rgba(), 0, 16)
                            .arg(end.rgba(), 0, 16)
                            .arg(dpr, 0, 'f', 2);
    QPixmap pixmap;
    // The key holds everything that changes the pixels, so a new accent colour or screen scale
    // finds its own entry and nothing needs clearing. QPixmapCache may drop entries at will; a
    // miss simply draws again.
    if (!QPixmapCache::find(key, &pixmap)) {
        // The pixmap is sized in device pixels, 48 for a size of 32 at a ratio of 1.5, while its
        // ratio lets the painting below go on in logical units.
        const int side = int(std::ceil(size * dpr));
        pixmap = QPixmap(side, side);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawPlaceholder(painter, QRectF(0, 0, size, size), start, end);
        // Painting has to end before the pixmap is stored, as the cache shares its data.
        painter.end();
        QPixmapCache::insert(key, pixmap);
    }
    p.drawPixmap(QPointF(square.left(), square.top()), pixmap);
}

// Asks the cache for the picture on each paint and draws by the state it reports, so a later
// repaint is what replaces the empty square once loading is done.
void paintAppIcon(QPainter &p, const QRectF &square, const AppIconLook &look, ImageCache &cache)
{
    const double size = std::min(square.width(), square.height());
    const QRectF box(square.topLeft(), QSizeF(size, size));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const ImageCache::Picture picture =
        cache.picture(look.iconUrl, QSize(int(std::ceil(size)), int(std::ceil(size))), dpr, 0.22 * size);
    switch (picture.state) {
    case ImageCache::State::ready:
        // The source rect is in the pixmap's own pixels and the target in logical units, so the
        // picture fills the box at any pixel ratio.
        p.drawPixmap(box, picture.pixmap, QRectF(QPointF(0, 0), QSizeF(picture.pixmap.size())));
        break;
    case ImageCache::State::loading:
        break; // the square stays empty until the picture comes
    case ImageCache::State::none:
    case ImageCache::State::failed:
        paintAppIconPlaceholder(p, box, look);
        break;
    }
    // Comes last so that the badge covers the icon's corner, and applies in every state, even
    // while the square is empty.
    if (look.platform)
        paintAppIconBadge(p, box, *look.platform);
}

void paintAppIconBadge(QPainter &p, const QRectF &square, StorePlatform platform)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QRectF badge = appIconBadgeRect(square);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.iconBadgeBorder, 0.5));
    p.setBrush(c.iconBadgeBackground);
    // Half of the 0.5 wide outline falls outside the path, so pulling the circle in by 0.25 keeps
    // the whole stroke within the badge rect.
    p.drawEllipse(badge.adjusted(0.25, 0.25, -0.25, -0.25));
    const double glyph = 0.68 * badge.width();
    // No colour is passed, so the glyph takes the platform's own one.
    paintPlatformIcon(p, QRectF(badge.center().x() - glyph / 2, badge.center().y() - glyph / 2, glyph, glyph), platform);
    p.restore();
}

void paintAppIcon(QPainter &p, const QRectF &square, const AppIconLook &look)
{
    paintAppIcon(p, square, look, ImageCache::instance());
}

} // namespace pieces
