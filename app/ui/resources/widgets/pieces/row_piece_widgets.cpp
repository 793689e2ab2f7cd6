/*
 * Wraps the painting functions of the pieces namespace in widgets, adding size, cursor, focus,
 * tooltips and accessible names. In AppIcon, RankBadge and StatusBadge one method (relayout,
 * refresh, rebuild) derives such properties from the stored state, so a setter that affects them
 * must end in it. AppIcon keeps a separate badge widget in step with its own position, visibility
 * and parent. RankBadge joins the shared frame clock only while it is visible and fetching. Tap
 * and retry handlers run from the left mouse button and from Space, Return or Enter.
 */
#include "resources/widgets/pieces/row_piece_widgets.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/glyphs.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/image_cache.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/outside_text.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {
void repaintOnThemeChange(QWidget *widget)
{
    QObject::connect(&CurrentTheme::instance(), &CurrentTheme::changed, widget, qOverload<>(&QWidget::update));
}

// An icon's platform badge, whole: a sibling of the icon laid over its bottom-right corner.
class AppIconBadge : public QWidget {
public:
    AppIconBadge(AppIcon *icon, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        // Clicks and hovers over the badge go to what lies beneath, so the icon handles its tap
        // and tooltip there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("appIconBadge"));
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_icon || !m_icon->look().platform)
            return;
        QPainter p(this);
        // Maps the icon's square into the badge's own coordinates: an icon at (10, 10) under a
        // badge at (38, 38) gives a square starting at (-28, -28), and only the part inside the
        // badge widget shows.
        const QRectF square(QPointF(m_icon->pos() - pos()), QSizeF(m_icon->iconSize(), m_icon->iconSize()));
        pieces::paintAppIconBadge(p, square, *m_icon->look().platform);
    }

private:
    QPointer<AppIcon> m_icon;
};
} // namespace

// ---- AppIcon ----

AppIcon::AppIcon(const QString &iconUrl, double size, QWidget *parent) : QWidget(parent), m_size(size)
{
    m_look.iconUrl = iconUrl;
    repaintOnThemeChange(this);
    // The signal covers the whole cache, so each icon picks out its own address; comparing with
    // the current m_look means setIconUrl needs no new connection.
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &address) {
        if (address == m_look.iconUrl)
            update();
    });
    relayout();
}

// The badge is a child of the icon's parent, so it could outlive the icon if not deleted here.
AppIcon::~AppIcon() { delete m_badge; }

void AppIcon::setIconUrl(const QString &iconUrl)
{
    m_look.iconUrl = iconUrl;
    update();
}

void AppIcon::setIconSize(double size)
{
    m_size = size;
    relayout();
}

void AppIcon::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    relayout();
}

void AppIcon::setTooltipText(const std::optional<QString> &text)
{
    // Kept as an optional beside the Qt tooltip: an empty text counts as the icon's own and
    // silences the badge's tooltip, while nullopt lets it through.
    m_tooltip = text;
    setToolTip(outside_text::forToolTip(text.value_or(QString())));
}

void AppIcon::setGradient(const std::optional<QColor> &start, const std::optional<QColor> &end)
{
    m_look.gradientStart = start;
    m_look.gradientEnd = end;
    update();
}

void AppIcon::setPlatform(const std::optional<StorePlatform> &platform)
{
    m_look.platform = platform;
    setAccessibleDescription(platform ? platform->fullLabel() : QString());
    relayout();
}

// Brings what depends on the size, the tap handler or the platform up to date. The icon takes
// focus and shows a hand only while it has a handler. During construction the icon isn't visible
// yet, so the badge waits for the Show event.
void AppIcon::relayout()
{
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    focus_ring::enable(this, {.radius = 0.22 * m_size});
    setFixedSize(sizeHint());
    placeBadge();
    update();
}

QSize AppIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void AppIcon::placeBadge()
{
    QWidget *parent = parentWidget();
    // Not being a child, the badge doesn't follow the icon's visibility by itself: it is hidden
    // here when the icon is hidden or has no parent or platform.
    if (!m_look.platform || !parent || !isVisible()) {
        if (m_badge)
            m_badge->hide();
        return;
    }
    // After the icon moves to a new parent the badge must be rebuilt there to stay its sibling.
    // The next test counts on m_badge reading null after the delete.
    if (m_badge && m_badge->parentWidget() != parent)
        delete m_badge;
    if (!m_badge)
        m_badge = new AppIconBadge(this, parent);
    const QRectF badge = pieces::appIconBadgeRect(QRectF(QPointF(pos()), QSizeF(m_size, m_size)));
    m_badge->setGeometry(badge.toAlignedRect().adjusted(-1, -1, 1, 1));
    m_badge->raise();
    m_badge->show();
    m_badge->update();
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pieces::paintAppIcon(p, QRectF(0, 0, m_size, m_size), m_look);
}

bool AppIcon::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        // raise() in placeBadge reorders the badge, not the icon, so handling ZOrderChange here
        // doesn't set off another round.
        placeBadge();
        break;
    default:
        break;
    }
    // Without a tooltip of its own, the icon lets its platform badge show the store's tooltip.
    if (event->type() == QEvent::ToolTip && !m_tooltip && m_look.platform) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Event positions are relative to the icon, so the square starts at (0, 0), whereas
        // placeBadge works from pos() in the parent.
        if (pieces::appIconBadgeRect(QRectF(0, 0, m_size, m_size)).contains(help->pos()))
            QToolTip::showText(help->globalPos(), pieces::platformTooltip(*m_look.platform), this);
        else
            QToolTip::hideText();
        // Taken as handled even off the badge, so Qt doesn't pass the event on to the parent's
        // tooltip.
        return true;
    }
    return QWidget::event(event);
}

void AppIcon::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // A copy is called because the handler may replace m_onTap or delete the icon; nothing of
        // the icon is touched afterwards.
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AppIcon::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- PlatformIcon ----

PlatformIcon::PlatformIcon(StorePlatform platform, double size, const QColor &color, bool showTooltip, QWidget *parent)
    : QWidget(parent), m_platform(platform), m_size(size), m_color(color)
{
    setAccessibleName(platform.fullLabel());
    if (showTooltip)
        setToolTip(tooltipFor(platform));
    setFixedSize(sizeHint());
    repaintOnThemeChange(this);
}

void PlatformIcon::setPlatform(StorePlatform platform)
{
    if (platform == m_platform) {
        return;
    }
    m_platform = platform;
    setAccessibleName(platform.fullLabel());
    // The constructor's showTooltip isn't stored: a tooltip already present is the sign that it
    // was asked for.
    if (!toolTip().isEmpty())
        setToolTip(tooltipFor(platform));
    update();
}

QSize PlatformIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void PlatformIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pieces::paintPlatformIcon(p, QRectF(0, 0, m_size, m_size), m_platform, m_color);
}

// ---- CountryBadge ----

CountryBadge::CountryBadge(const QString &countryCode, QWidget *parent) : QWidget(parent), m_code(countryCode)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(pieces::countryBadgeText(countryCode));
    repaintOnThemeChange(this);
}

void CountryBadge::setCountryCode(const QString &countryCode)
{
    // The width is a constant, so a new code needs no new layout.
    m_code = countryCode;
    setAccessibleName(pieces::countryBadgeText(countryCode));
    update();
}

QSize CountryBadge::sizeHint() const
{
    return QSize(int(pieces::kCountryBadgeWidth), int(std::ceil(QFontMetricsF(pieces::font(11)).height())));
}

void CountryBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pieces::paintCountryBadge(p, QRectF(rect()), m_code, layoutDirection());
}

// ---- RankBadge ----

RankBadge::RankBadge(const pieces::RankBadgeState &state, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_state(state), m_onRetry(std::move(onRetry))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
    focus_ring::enable(this, {.radius = 6, .inside = true});
    refresh();
}

void RankBadge::setState(const pieces::RankBadgeState &state)
{
    m_state = state;
    refresh();
}

void RankBadge::setOnRetry(std::function<void()> onRetry)
{
    m_onRetry = std::move(onRetry);
    refresh();
}

// The handler's presence is part of the choice, so setOnRetry has to refresh just as setState
// does.
pieces::RankBadgeCase RankBadge::shownCase() const { return pieces::rankBadgeCase(m_state, bool(m_onRetry)); }

// Can be called repeatedly: the ticker ignores a second subscribe and an unsubscribe of a widget
// it doesn't hold.
void RankBadge::refresh()
{
    const pieces::RankBadgeCase which = shownCase();
    const bool retry = which == pieces::RankBadgeCase::retry;
    setCursor(retry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(retry ? Qt::StrongFocus : Qt::NoFocus);
    setToolTip(retry ? translate(QStringLiteral("tooltip_fetch_failed_retry")) : QString());
    setAccessibleName(which == pieces::RankBadgeCase::rank ? pieces::rankText(m_state.rank) : QString());
    // Only a spinning badge needs frames.
    if (which == pieces::RankBadgeCase::fetching && isVisible())
        FrameTicker::instance().subscribe(this);
    else
        FrameTicker::instance().unsubscribe(this);
    update();
}

QSize RankBadge::sizeHint() const { return QSize(60, int(pieces::kRankBadgeHeight)); }

void RankBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The angle comes from the clock, not from counted frames, so a late frame doesn't slow the
    // spinner.
    pieces::paintRankBadge(p, QRectF(rect()), m_state, bool(m_onRetry), glyphs::spinnerAngleNow());
}

void RankBadge::mouseReleaseEvent(QMouseEvent *event)
{
    if (shownCase() == pieces::RankBadgeCase::retry && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint())) {
        // Copied as in AppIcon: the handler may call setOnRetry or delete the badge while it runs.
        auto onRetry = m_onRetry;
        onRetry();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RankBadge::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (shownCase() == pieces::RankBadgeCase::retry && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        auto onRetry = m_onRetry;
        onRetry();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RankBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Now visible, a fetching badge can subscribe; the refresh in the constructor found it hidden.
    refresh();
}

void RankBadge::hideEvent(QHideEvent *event)
{
    FrameTicker::instance().unsubscribe(this);
    QWidget::hideEvent(event);
}

// ---- StatusBadge ----

StatusBadge::StatusBadge(const QString &label, bool newEntry, bool compact, QWidget *parent)
    : QWidget(parent), m_label(label), m_newEntry(newEntry), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected to rebuild rather than update(), so m_look is made anew after a theme change.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &StatusBadge::rebuild);
    rebuild();
}

StatusBadge *StatusBadge::newEntry(const QString &label, QWidget *parent) { return new StatusBadge(label, true, false, parent); }
StatusBadge *StatusBadge::droppedOut(const QString &label, QWidget *parent) { return new StatusBadge(label, false, false, parent); }
StatusBadge *StatusBadge::newEntryCompact(const QString &label, QWidget *parent) { return new StatusBadge(label, true, true, parent); }
StatusBadge *StatusBadge::droppedOutCompact(const QString &label, QWidget *parent) { return new StatusBadge(label, false, true, parent); }

void StatusBadge::rebuild()
{
    // Must come first: the tooltip, the name and the width in sizeHint are all read from m_look.
    m_look = m_newEntry ? pieces::newEntryBadge(m_label, m_compact) : pieces::droppedOutBadge(m_label, m_compact);
    setToolTip(m_look.tooltip);
    setAccessibleName(m_look.label);
    setFixedSize(sizeHint());
    update();
}

QSize StatusBadge::sizeHint() const
{
    return QSize(int(std::ceil(pieces::statusBadgeWidth(m_look))), int(pieces::kStatusBadgeHeight));
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pieces::paintStatusBadge(p, QRectF(rect()), m_look, layoutDirection());
}

// ---- ChangeChip ----

ChangeChip::ChangeChip(int change, QWidget *parent) : QWidget(parent), m_change(change)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void ChangeChip::setChange(int change)
{
    m_change = change;
    // The chip's size is constant, so repainting is enough.
    update();
}

QSize ChangeChip::sizeHint() const { return QSize(int(pieces::kChangeChipWidth), 24); }

void ChangeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pieces::paintChangeChip(p, QRectF(rect()), m_change);
}
