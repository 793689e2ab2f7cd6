#pragma once

#include "data/store_platform.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <optional>

class ImageCache;

// The small display pieces of the keyword tables, the sidebar and the dashboard, as paint
// functions: a table delegate paints them straight into its rows, and the thin widgets in
// row_piece_widgets.h paint them for standalone use. Colours come from the current theme.
namespace pieces {

// A font of the application's family at a pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// ---- Rank badge ----

// The colour of a rank: grey when not ranked, then green (1-10), yellow (11-50), orange
// (51-100) and red above 100. The same in both themes.
QColor rankBandColor(int rank);
// "#12", or an en dash when not ranked.
QString rankText(int rank);

struct RankBadgeState {
    int rank = 0;
    bool fetching = false;
    bool pending = false;
    bool paused = false;
    bool failed = false;
};

// What a rank badge shows; the first case that applies wins, in this order.
enum class RankBadgeCase { paused, fetching, pending, retry, rank };
RankBadgeCase rankBadgeCase(const RankBadgeState &state, bool hasRetry);

inline constexpr double kRankBadgeHeight = 24;
// Fills the rect's width, 24 high, centred vertically in the rect.
void paintRankBadge(QPainter &p, const QRectF &rect, const RankBadgeState &state, bool hasRetry, int spinnerAngle);

// ---- Change chip ----

inline constexpr double kChangeChipWidth = 90;
// An up arrow and the number in green, a down arrow and the absolute value in red, or an en dash.
void paintChangeChip(QPainter &p, const QRectF &rect, int change);

// ---- Stat bar ----

inline constexpr double kStatBarTrackWidth = 60;
// The share of the track a value fills: value / 100, limited to 0..1.
double statBarFill(int value);
// The width the bar with its number takes.
double statBarWidth(int value);
// The bar and its number, from the leading edge of the rect, centred vertically.
void paintStatBar(QPainter &p, const QRectF &rect, int value, const QColor &color,
                  Qt::LayoutDirection direction = Qt::LeftToRight);

// ---- Status badge ----

struct StatusBadgeLook {
    QString label;
    QColor textColor;
    QList<QColor> gradient; // evenly spaced stops, top-start to bottom-end
    bool compact = false;
    QString tooltip;
};
// The first user-visible character of a label, or the fallback when the label is empty.
QString firstCharacter(const QString &label, const QString &fallback);
StatusBadgeLook newEntryBadge(const QString &label, bool compact = false);
StatusBadgeLook droppedOutBadge(const QString &label, bool compact = false);
inline constexpr double kStatusBadgeHeight = 20;
double statusBadgeWidth(const StatusBadgeLook &look);
// Drawn at the leading edge of the rect, centred vertically.
void paintStatusBadge(QPainter &p, const QRectF &rect, const StatusBadgeLook &look,
                      Qt::LayoutDirection direction = Qt::LeftToRight);

// ---- Platform icon ----

QColor platformColor(StorePlatform platform);
QString platformTooltip(StorePlatform platform);
// The store's glyph filling the square; an invalid colour means the platform's own colour.
void paintPlatformIcon(QPainter &p, const QRectF &square, StorePlatform platform, const QColor &color = QColor());

// ---- Country badge ----

inline constexpr double kCountryBadgeWidth = 52;
// The flag, a space and the short name ("USA").
QString countryBadgeText(const QString &code);
void paintCountryBadge(QPainter &p, const QRectF &rect, const QString &code,
                       Qt::LayoutDirection direction = Qt::LeftToRight);

// ---- App icon ----

struct AppIconLook {
    QString iconUrl;
    std::optional<QColor> gradientStart;
    std::optional<QColor> gradientEnd;
    std::optional<StorePlatform> platform;
};
// The platform badge's diameter for an icon of the given size: 0.46 x size within 10..18.
double appIconBadgeDiameter(double size);
// Where the badge circle stands: overhanging the icon's right and bottom edges by 0.22 x d.
QRectF appIconBadgeRect(const QRectF &square);
// The gradient square with the apps glyph that stands in for a missing picture.
void paintAppIconPlaceholder(QPainter &p, const QRectF &square, const AppIconLook &look);
// The icon in the square: the picture from the cache (nothing while it loads), the placeholder
// when there is no address or the picture failed, and the platform badge when a platform is
// given (it reaches outside the square).
void paintAppIcon(QPainter &p, const QRectF &square, const AppIconLook &look, ImageCache &cache);
void paintAppIcon(QPainter &p, const QRectF &square, const AppIconLook &look);
// The platform badge alone, where it stands for an icon in the square.
void paintAppIconBadge(QPainter &p, const QRectF &square, StorePlatform platform);

} // namespace pieces
