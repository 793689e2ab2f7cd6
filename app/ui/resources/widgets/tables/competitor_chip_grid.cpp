/*
 * Lays out, paints and handles clicks for a grid of competitor chips, all driven by one set of
 * inputs. setInputs replaces those inputs and asks for a repaint; when the id list differs it may
 * also start a detached fill, whose end repaints the grid with what the source then gives.
 * Painting, cursor and clicks share chipRect and crossRect, so what is drawn and what reacts stay
 * aligned in both layout directions. Names and icon addresses are not stored here but looked up
 * again at each paint.
 */
#include "resources/widgets/tables/competitor_chip_grid.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/image_cache.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

// Rows repeat every 28 + 6 = 34 px. The same gap stands between columns.
constexpr int kChipHeight = 28;
constexpr int kGap = 6;

} // namespace

CompetitorChipGrid::CompetitorChipGrid(Source source, QWidget *parent) : QWidget(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("CompetitorChipGrid"));
    // Without tracking, mouseMoveEvent would run only while a button is held and the hand cursor
    // would not follow a plain hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this] { update(); });
}

std::optional<CompetitorApp> CompetitorChipGrid::cached(const QString &id) const
{
    return m_source.cached ? m_source.cached(id) : std::nullopt;
}

void CompetitorChipGrid::setInputs(Inputs inputs)
{
    // Compared before the move below overwrites m_in. A change of order counts as new ids; a
    // change of selection or palette alone does not start a fill.
    const bool newIds = inputs.ids != m_in.ids;
    m_in = std::move(inputs);
    updateGeometry();
    update();
    if (newIds) fetchMissing();
}

void CompetitorChipGrid::fetchMissing()
{
    if (!m_source.fill) return;
    // A record with an empty name counts as missing. One missing id sends the whole list to fill;
    // an empty list passes as all named and asks for nothing.
    const bool allNamed = std::all_of(m_in.ids.cbegin(), m_in.ids.cend(), [this](const QString &id) {
        const std::optional<CompetitorApp> record = cached(id);
        return record && !record->appName().isEmpty();
    });
    if (allNamed) return;
    QPointer<CompetitorChipGrid> self(this);
    // The fill can outlast this widget and the lambda object, so all it needs goes in as
    // parameters, which the coroutine keeps in its own frame. Captures would end with the lambda.
    spawnDetached([](QPointer<CompetitorChipGrid> self, Source source, QStringList ids) -> QCoro::Task<void> {
        auto filling = source.fill(std::move(ids));
        const int asked = co_await std::move(filling);
        // The widget may have been destroyed during the wait; the weak pointer is then null and
        // must not be used.
        if (!self) co_return;
        // Counts the fills that really asked for an id, not the attempts.
        if (asked > 0) ++self->m_fetches;
        self->update();
    }(self, m_source, m_in.ids));
}

bool CompetitorChipGrid::isSelectable(const QString &id) const
{
    // A selected id stays selectable at the limit so that it can be taken out again. With
    // maxSelected 6 and six ids selected, a seventh is refused.
    return m_in.selectedIds.contains(id) || m_in.selectedIds.size() < m_in.maxSelected;
}

QColor CompetitorChipGrid::dotColor(const QString &id) const
{
    // The colour follows the place in the selection: the third selected id takes palette[2], and
    // moves to palette[1] once an earlier one is removed. Unselected ids and places beyond the
    // palette are muted.
    const qsizetype i = m_in.selectedIds.indexOf(id);
    if (i >= 0 && i < m_in.palette.size()) return m_in.palette[i];
    return CurrentTheme::instance().colors().textMuted;
}

QString CompetitorChipGrid::nameOf(const QString &id) const
{
    const std::optional<CompetitorApp> record = cached(id);
    if (!record) return QStringLiteral("...");
    return record->appName();
}

int CompetitorChipGrid::heightForWidth(int) const
{
    // Seven ids make three rows, so 3 * 34 = 102 px; the gap after the last row is included.
    const int rows = rowCount();
    return rows == 0 ? 0 : rows * (kChipHeight + kGap);
}

QSize CompetitorChipGrid::sizeHint() const { return QSize(360, heightForWidth(360)); }

QRect CompetitorChipGrid::chipRect(int index) const
{
    // At 360 px each chip is (360 - 18) / 3 = 114 px wide and columns start at 0, 120 and 240.
    const int w = (width() - 3 * kGap) / 3;
    const int row = index / 3, column = index % 3;
    QRect r(column * (w + kGap), row * (kChipHeight + kGap), w, kChipHeight);
    // Mirrors the chip: at 360 px the first one, covering 0 to 113, moves to 246 to 359. The index
    // order stays as it is.
    if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - r.right() - 1);
    return r;
}

QRect CompetitorChipGrid::crossRect(int index) const
{
    const QRect chip = chipRect(index);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRect(rtl ? chip.left() + 6 : chip.right() - 20, chip.top() + 6, 14, 16);
}

void CompetitorChipGrid::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_in.ids.size(); ++i) {
        const QString &id = m_in.ids[i];
        const QRect chip = chipRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceVariant);
        p.drawRoundedRect(QRectF(chip), 8, 8);
        // x is the edge where the next item starts: its left edge, or its right edge when
        // mirrored. box measures from it and advance moves it on.
        double x = rtl ? chip.right() - 8 : chip.left() + 8;
        auto advance = [&](double w) { x += rtl ? -w : w; };
        auto box = [&](double w, double h) {
            return QRectF(rtl ? x - w : x, chip.center().y() - h / 2 + 0.5, w, h);
        };
        p.setBrush(dotColor(id));
        p.drawEllipse(box(8, 8));
        advance(8 + 6);
        pieces::AppIconLook look;
        if (const std::optional<CompetitorApp> record = cached(id)) look.iconUrl = record->iconUrl();
        pieces::paintAppIcon(p, box(16, 16), look, ImageCache::instance());
        advance(16 + 6);
        const bool fixed = m_in.fixedIds.contains(id);
        // In a 114 px chip at 0, x is 44 by now, so the name gets 113 - 44 - 8 - 18 = 43 px, or 61
        // when there is no cross. A narrow chip can make this negative, hence the clamp below.
        const double rest = (rtl ? x - chip.left() : chip.right() - x) - 8 - (fixed ? 0 : 18);
        QFont f = pieces::font(11);
        p.setFont(f);
        p.setPen(c.textPrimary);
        const QRectF name = box(std::max(0.0, rest), 16);
        p.drawText(name, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter),
                   p.fontMetrics().elidedText(nameOf(id), Qt::ElideRight, int(name.width())));
        if (!fixed) {
            p.setPen(c.textMuted);
            p.setFont(pieces::font(12));
            p.drawText(crossRect(i), Qt::AlignCenter, QStringLiteral("✕"));
        }
    }
}

void CompetitorChipGrid::mouseMoveEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_in.ids.size(); ++i) {
        if (!chipRect(i).contains(event->position().toPoint())) continue;
        // The same conditions as in mouseReleaseEvent, so the hand shows over what a click can
        // toggle; keep the two in step.
        const bool onCross = !m_in.fixedIds.contains(m_in.ids[i]) && crossRect(i).contains(event->position().toPoint());
        setCursor(onCross || isSelectable(m_in.ids[i]) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    setCursor(Qt::ArrowCursor);
}

void CompetitorChipGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    for (int i = 0; i < m_in.ids.size(); ++i) {
        const QString id = m_in.ids[i];
        if (!chipRect(i).contains(pos)) continue;
        const bool onCross = !m_in.fixedIds.contains(id) && crossRect(i).contains(pos);
        if ((onCross || isSelectable(id)) && m_in.onToggle) m_in.onToggle(id);
        return;
    }
}
