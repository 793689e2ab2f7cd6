/*
 * Draws the cards that show what each worker of a pool is doing, and the row that holds them. A
 * card keeps one optional WorkerState; setState replaces it, then settles the second beat, the
 * frame clock and the height, and repaints. Badge, dot colour and seconds left are worked out from
 * that state and the current time at each paint, so no remaining time is stored. FrameTicker
 * subscriptions are taken only while a card is visible and are dropped on hiding and destruction.
 * Two free functions load the country line's font data ahead of the first paint.
 */
#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/glyphs.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/text_direction.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/app_run.h"
#include "utils/date_time_service.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QImage>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace worker_card {

// The bounds are inclusive and tested in rising order: 8 is still red, 9 is pink. Zero and
// negative values fall into the first band.
QColor waitBandColor(int seconds)
{
    if (seconds <= 2)
        return QColor(0xFFFFD60A);
    if (seconds <= 4)
        return QColor(0xFFFF9F0A);
    if (seconds <= 8)
        return QColor(0xFFFF453A);
    if (seconds <= 16)
        return QColor(0xFFE91E63);
    if (seconds <= 32)
        return QColor(0xFF9C27B0);
    return QColor(0xFFAF52DE);
}

int secondsLeft(const WorkerState &state, const Timestamp &now)
{
    // A wait of 7 seconds that began 2.9 seconds ago has 2 whole seconds elapsed and 5 left.
    const std::int64_t elapsedMicros = now.microsSinceEpoch() - state.since.microsSinceEpoch();
    const std::int64_t elapsed = elapsedMicros / 1000000; // truncated towards zero
    const std::int64_t left = std::int64_t(state.seconds) - elapsed;
    // If the clock stands before the state's start, elapsed is negative and the upper bound holds
    // the result at the full length. The inner max keeps that bound from dropping below 0, which
    // std::clamp does not allow.
    return int(std::clamp<std::int64_t>(left, 0, std::max(0, state.seconds)));
}

Badge badgeFor(const std::optional<WorkerState> &state, const Timestamp &now, const CustomThemes &colors)
{
    if (!state)
        return {};
    switch (state->phase) {
    case WorkerPhase::paused:
        return {BadgeKind::pause, QString(), colors.textTertiary};
    case WorkerPhase::fetching:
        return {BadgeKind::spinner, QString(), colors.green};
    case WorkerPhase::waiting: {
        const int left = secondsLeft(*state, now);
        // A wait that has run out already looks like work in progress, so the badge does not show
        // "0s" until the next state comes.
        if (left < 1)
            return {BadgeKind::spinner, QString(), colors.green};
        return {BadgeKind::countdown, QString::number(left) + QLatin1Char('s'), waitBandColor(left)};
    }
    }
    return {};
}

QColor dotColor(const std::optional<WorkerState> &state, const CustomThemes &colors)
{
    if (!state)
        return colors.borderStrong;
    switch (state->phase) {
    case WorkerPhase::fetching:
        return colors.green;
    case WorkerPhase::paused:
        return colors.textTertiary;
    case WorkerPhase::waiting:
        // Takes the announced length, not the time left: a 10 second wait with 3 seconds to go has
        // a pink dot beside an orange badge.
        return waitBandColor(state->seconds);
    }
    return colors.borderStrong;
}

// The wait's length and start are left out of the comparison, so a renewed wait for the same
// keyword and country counts as the same item; syncTimer relies on this.
bool sameItem(const std::optional<WorkerState> &a, const std::optional<WorkerState> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->phase == b->phase && a->keyword == b->keyword && a->country == b->country;
}

} // namespace worker_card

namespace {

// Logical pixels. contentHeight adds up what paintEvent lays out, so a change to the paddings or
// application rows has to reach both, or the last rows are clipped.
constexpr double kPadH = 10;
constexpr double kPadV = 6;
constexpr double kMinHeight = 42;
constexpr double kBadgeW = 42;
constexpr double kBadgeH = 24;
constexpr double kAppRow = 16;
constexpr double kAppGap = 4;

double lineHeight(const QFont &f) { return QFontMetricsF(f).height(); }

// The lower bound of 0 covers cards too narrow to leave the text any room.
QString elide(const QString &text, const QFont &f, double width)
{
    const QFontMetricsF fm(f);
    return fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, std::max(0.0, width)) : text;
}

} // namespace

WorkerCard::WorkerCard(const std::optional<WorkerState> &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The spinning badge repaints alone, through a clear child over it: the frame clock updates
    // that child, so each frame draws the badge and not the whole card.
    m_badgeArea = new QWidget(this);
    m_badgeArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    // As the child has no background of its own, updating it makes Qt repaint the card beneath in
    // that area, and this is what brings a badge-sized rect to paintEvent.
    m_badgeArea->setAttribute(Qt::WA_NoSystemBackground);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    // Icons can arrive after the paint that asked for them; the card repaints only when the
    // address belongs to one of its applications.
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &address) {
        if (!m_state)
            return;
        for (const WorkerAppInfo &app : m_state->apps) {
            if (app.iconUrl == address) {
                update();
                return;
            }
        }
    });
    m_resize = new QVariantAnimation(this);
    // An ease-out curve: the height changes quickly at first and settles gently.
    m_resize->setEasingCurve([] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }());
    // Fixing the height at every step makes the surrounding layout follow the animation.
    // m_shownHeight holds the height on screen at that moment, not the target.
    connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownHeight = v.toInt();
        setFixedHeight(m_shownHeight);
    });
    // The first height is set at once, without animation.
    m_shownHeight = contentHeight();
    setFixedHeight(m_shownHeight);
    // The widget is not visible yet, so this subscribes nothing; showEvent does it later.
    syncTimer(std::nullopt, true);
}

// The ticker is handed plain widget pointers, so both are withdrawn while they are still valid.
// The badge child itself is deleted afterwards by the QWidget destructor.
WorkerCard::~WorkerCard()
{
    FrameTicker::instance().unsubscribe(m_badgeArea);
    FrameTicker::instance().unsubscribeSeconds(this);
}

bool WorkerCard::isCountingDown() const { return FrameTicker::instance().hasSecondsSubscriber(this); }

void WorkerCard::setState(const std::optional<WorkerState> &state)
{
    const std::optional<WorkerState> previous = m_state;
    // Stored before the calls below, since each of them reads m_state; only syncTimer also needs
    // the old one.
    m_state = state;
    syncTimer(previous, false);
    syncFrames();
    resizeToContent();
    update();
}

// The callers that pass force do so because visibility, not the item, may have changed, which
// comparing states would miss.
void WorkerCard::syncTimer(const std::optional<WorkerState> &previous, bool force)
{
    // A new state for the same item (a new wait for the same keyword, say) keeps the timer.
    if (!force && worker_card::sameItem(previous, m_state))
        return;
    FrameTicker &ticker = FrameTicker::instance();
    if (m_state && m_state->phase == WorkerPhase::waiting && isVisible())
        ticker.subscribeSeconds(this);
    else
        ticker.unsubscribeSeconds(this);
}

void WorkerCard::syncFrames()
{
    // Only a spinning badge needs frames.
    const worker_card::Badge badge = worker_card::badgeFor(m_state, Timestamp::now(), CurrentTheme::instance().colors());
    const bool spinning = badge.kind == worker_card::BadgeKind::spinner && isVisible();
    // The badge stands higher or lower depending on the state, so its child is moved even when no
    // frames are needed.
    m_badgeArea->setGeometry(badgeRect().toAlignedRect());
    if (spinning)
        FrameTicker::instance().subscribe(m_badgeArea);
    else
        FrameTicker::instance().unsubscribe(m_badgeArea);
}

void WorkerCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // isVisible() is already true here. The state may be the same as before hiding, so the check
    // for an unchanged item has to be skipped to subscribe again.
    syncTimer(std::nullopt, true);
    syncFrames();
}

void WorkerCard::hideEvent(QHideEvent *event)
{
    FrameTicker::instance().unsubscribeSeconds(this);
    FrameTicker::instance().unsubscribe(m_badgeArea);
    QWidget::hideEvent(event);
}

// Laid out from the left, then mirrored. A card 200 wide gives x = 10 + 180 - 42 = 148 with the
// right edge at 190; right-to-left, that becomes x = 200 - 190 = 10.
QRectF WorkerCard::badgeRect() const
{
    const double innerW = width() - 2 * kPadH;
    const double row = rowHeight();
    // Idle and starting cards centre the badge on their row; with a keyword it hangs 2 below the
    // top padding.
    const bool centred = !m_state || m_state->keyword.isEmpty();
    const double top = centred ? kPadV + (row - kBadgeH) / 2 : kPadV + 2;
    const QRectF box(kPadH + innerW - kBadgeW, top, kBadgeW, kBadgeH);
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
}

void WorkerCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_badgeArea->setGeometry(badgeRect().toAlignedRect());
}

void WorkerCard::changeEvent(QEvent *event)
{
    // A change of direction moves the badge to the other side without any resize, so resizeEvent
    // cannot be relied on for it.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_badgeArea->setGeometry(badgeRect().toAlignedRect());
    QWidget::changeEvent(event);
}

// The height of the top part without padding: one line when idle, a fixed 30 while starting,
// otherwise the keyword line plus the country line.
double WorkerCard::rowHeight() const
{
    const bool starting = m_state && m_state->keyword.isEmpty();
    double block;
    if (!m_state)
        block = lineHeight(pieces::font(11));
    else if (starting)
        block = 30;
    else
        block = lineHeight(pieces::font(12, QFont::Medium)) + lineHeight(pieces::font(10));
    if (!m_state)
        return std::max(block, 12.0);
    if (starting)
        return std::max({block, kBadgeH, 12.0});
    // The badge starts 2 down and the dot's slot 4 down, so their offsets count too: the row is at
    // least 26 high even with small fonts.
    return std::max({block, 2 + kBadgeH, 4 + 12.0});
}

// With a row of 30 and two applications this is 12 + 30 + 12.5 + 32 + 4 = 90.5, rounded up to 91.
// The minimum of 42 applies only without applications.
int WorkerCard::contentHeight() const
{
    double h = kPadV * 2 + rowHeight();
    const int apps = m_state ? int(m_state->apps.size()) : 0;
    if (apps > 0)
        h += 6 + 0.5 + 6 + apps * kAppRow + (apps - 1) * kAppGap;
    else
        h = std::max(h, kMinHeight);
    return int(std::ceil(h));
}

QSize WorkerCard::sizeHint() const { return QSize(200, contentHeight()); }
QSize WorkerCard::minimumSizeHint() const { return QSize(120, contentHeight()); }

void WorkerCard::resizeToContent()
{
    const int target = contentHeight();
    // The shown height may equal the target merely because a running animation is passing through
    // it; that animation must still be stopped, or it would carry on to its old end.
    if (target == m_shownHeight && m_resize->state() != QAbstractAnimation::Running)
        return;
    m_resize->stop();
    // A hidden card, or one with motion turned down to zero, takes its new height directly.
    if (Motion::ms(resizeMs) <= 0 || !isVisible()) {
        m_shownHeight = target;
        setFixedHeight(target);
        return;
    }
    m_resize->setDuration(Motion::ms(resizeMs));
    // Starting from the height on screen lets a change that interrupts another go on without a
    // jump.
    m_resize->setStartValue(m_shownHeight);
    m_resize->setEndValue(target);
    m_resize->start();
}

// Lays everything out from the left and mirrors each rect for right-to-left. The time is read
// once, so the badge's kind, text and colour agree within a paint. The background comes first in
// every case, because the shortcut for badge frames draws on top of it.
void WorkerCard::paintEvent(QPaintEvent *event)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool dark = CurrentTheme::instance().isDark();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Timestamp now = Timestamp::now();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(c.cardBackground);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    // Mirrors a rect laid out from the left for right-to-left layouts.
    const auto m = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    // The rects are already mirrored, so the alignment is absolute; otherwise Qt would swap the
    // sides a second time.
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const double innerW = width() - 2 * kPadH;
    const double row = rowHeight();
    const bool starting = m_state && m_state->keyword.isEmpty();
    const bool centred = !m_state || starting;
    const worker_card::Badge badge = worker_card::badgeFor(m_state, now, c);
    const bool hasBadge = badge.kind != worker_card::BadgeKind::none;

    // Badge.
    const auto paintBadge = [&] {
        if (!hasBadge)
            return;
        const QRectF box = badgeRect();
        QColor fill = badge.color;
        fill.setAlpha(38);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 6, 6);
        switch (badge.kind) {
        case worker_card::BadgeKind::countdown:
            p.setFont(pieces::font(11, QFont::Bold));
            p.setPen(badge.color);
            p.drawText(box, Qt::AlignCenter, badge.text);
            break;
        case worker_card::BadgeKind::spinner:
            // The card keeps no angle of its own; each frame asks for the current one.
            glyphs::paintSpinner(p, QRectF(box.center().x() - 6, box.center().y() - 6, 12, 12), 1.5, badge.color,
                                 glyphs::spinnerAngleNow());
            break;
        case worker_card::BadgeKind::pause:
            paintKitIcon(p, KitIcon::pause, QRectF(box.center().x() - 7, box.center().y() - 7, 14, 14), badge.color);
            break;
        case worker_card::BadgeKind::none:
            break;
        }
    };

    // A frame of the spinning badge repaints the badge alone.
    if (hasBadge && m_badgeArea->geometry().contains(event->rect())) {
        // Only an update lying wholly inside the badge's area ends here. One that reaches beyond
        // it goes on to paint the full card.
        paintBadge();
        return;
    }

    // Phase dot.
    const double dotTop = centred ? kPadV + (row - 12) / 2 : kPadV + 4;
    p.setBrush(worker_card::dotColor(m_state, c));
    // An 8 pixel dot in the middle of a 12 pixel slot.
    p.drawEllipse(m(QRectF(kPadH + 2, dotTop + 2, 8, 8)));

    // Keyword block.
    const double blockLeft = kPadH + 12 + 8;
    // A card 200 wide with a badge leaves 180 - 20 - 46 = 114 for the text; without one it leaves
    // 160.
    const double blockW = std::max(0.0, innerW - 12 - 8 - (hasBadge ? kBadgeW + 4 : 0));
    if (!m_state) {
        const QFont f = pieces::font(11);
        p.setFont(f);
        p.setPen(c.textMuted);
        p.drawText(m(QRectF(blockLeft, kPadV, blockW, row)), int(lead | Qt::AlignVCenter),
                   elide(translate(QStringLiteral("worker_idle")), f, blockW));
    } else if (starting) {
        const QFont f = pieces::font(11);
        p.setFont(f);
        p.setPen(c.textTertiary);
        p.drawText(m(QRectF(blockLeft, kPadV + (row - 30) / 2, blockW, 30)), int(lead | Qt::AlignVCenter),
                   elide(translate(QStringLiteral("worker_starting")), f, blockW));
    } else {
        const QFont kf = pieces::font(12, QFont::Medium);
        const QFont cf = pieces::font(10);
        const double kh = lineHeight(kf);
        p.setFont(kf);
        p.setPen(c.textPrimary);
        // Keywords and names in their own direction: a Latin one cut short ends in its "…".
        drawDirectedText(&p, m(QRectF(blockLeft, kPadV, blockW, kh)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
                         elide(m_state->keyword, kf, blockW));
        p.setFont(cf);
        p.setPen(c.textSecondary);
        p.drawText(m(QRectF(blockLeft, kPadV + kh, blockW, lineHeight(cf))), int(lead | Qt::AlignVCenter),
                   elide(countryFlag(m_state->country) + QLatin1Char(' ') + m_state->country.toUpper(), cf, blockW));
    }

    paintBadge();

    // Applications served by the keyword.
    if (!m_state || m_state->apps.isEmpty())
        return;
    // These steps of 6, 0.5 and 6 are the ones contentHeight adds for the divider.
    double y = kPadV + row + 6;
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));
    p.drawRect(QRectF(kPadH, y, innerW, 0.5));
    y += 0.5 + 6;
    const QFont nameFont = pieces::font(10);
    const QFont ageFont = pieces::font(9);
    const QFont letterFont = pieces::font(9, QFont::Bold);
    for (const WorkerAppInfo &app : m_state->apps) {
        const QRectF icon = m(QRectF(kPadH, y, 16, 16));
        const ImageCache::Picture picture =
            ImageCache::instance().picture(app.iconUrl, QSize(16, 16), devicePixelRatioF(), 4);
        if (picture.state == ImageCache::State::ready) {
            // The whole pixmap is fitted into the 16 pixel slot, whatever its size in device
            // pixels.
            p.drawPixmap(icon, picture.pixmap, QRectF(QPointF(0, 0), QSizeF(picture.pixmap.size())));
        } else if (picture.state != ImageCache::State::loading) {
            // While a picture is loading the slot stays empty; this coloured tile with a letter
            // stands in only when there is neither a picture nor one on its way.
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(icon, 4, 4);
            p.setFont(letterFont);
            p.setPen(Qt::white);
            p.drawText(icon, Qt::AlignCenter, pieces::firstCharacter(app.appName.trimmed(), QStringLiteral("?")).toUpper());
        }
        double textW = innerW - 16 - 6;
        QString age;
        double ageW = 0;
        if (app.lastCheckedAt) {
            age = DateTimeService::formatAge(*app.lastCheckedAt);
            // The age takes at most half the width, so the name is not crowded out. On a card 200
            // wide the text has 158: the age gets up to 79 and the name at least 73. The extra
            // pixel keeps rounding from eliding the age.
            ageW = std::min(textW / 2, QFontMetricsF(ageFont).horizontalAdvance(age) + 1);
            textW -= ageW + 6;
        }
        p.setFont(nameFont);
        p.setPen(c.textTertiary);
        drawDirectedText(&p, m(QRectF(kPadH + 22, y, textW, 16)), int(lead | Qt::AlignVCenter), elide(app.appName, nameFont, textW));
        if (!age.isEmpty()) {
            p.setFont(ageFont);
            p.setPen(c.textMuted);
            p.drawText(m(QRectF(kPadH + 22 + textW + 6, y, ageW, 16)), int(lead | Qt::AlignVCenter), elide(age, ageFont, ageW));
        }
        y += kAppRow + kAppGap;
    }
}

namespace worker_card {

namespace {

// Has the same make-up as the country line in paintEvent: flag, space, capital code. The two must
// stay alike for the preparation to load what a card needs.
QString countrySample()
{
    return countryFlag(QStringLiteral("us")) + QStringLiteral(" US");
}

} // namespace

void findCountryTextFallback()
{
    static bool found = false;
    if (found)
        return;
    // The measured width is thrown away; the call matters for what it leaves in the font caches.
    found = true;
    // Measuring the line makes the font fallback pick the flag's font for the card's font.
    QFontMetricsF(pieces::font(10)).horizontalAdvance(countrySample());
}

QCoro::Task<void> prepareCountryText(QPointer<QWidget> where)
{
    static bool asked = false;
    if (asked)
        co_return;
    // Set before the first suspension, so a second call made while this one waits returns at once.
    asked = true;
    // The same font, text and pixel format as the card's country line, so that the flag's face
    // and its glyph picture are in the caches when a card draws.
    auto turn = app_run::nextTurn();
    co_await std::move(turn);
    // The widget may be deleted while the coroutine is suspended; the QPointer is then null.
    if (!where)
        co_return;
    findCountryTextFallback();
    const QFont f = pieces::font(10);
    const QString sample = countrySample();
    const double width = QFontMetricsF(f).horizontalAdvance(sample);
    const double ratio = where->devicePixelRatioF();
    // A text 24.3 wide at ratio 2 gives 26 x 16 logical, so 52 x 32 device pixels. The image is
    // dropped at the end, as only the glyph loading matters.
    QImage scratch(QSize(int(std::ceil(width)) + 1, 16) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Without the ratio the glyphs would be rendered at another size than the cards use on this
    // screen.
    scratch.setDevicePixelRatio(ratio);
    scratch.fill(Qt::transparent);
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(f);
    p.drawText(QRectF(0, 0, width + 1, 16), int(Qt::AlignLeft | Qt::AlignVCenter), sample);
}

} // namespace worker_card

// ---- WorkerStatusBar ----

WorkerStatusBar::WorkerStatusBar(const QList<std::optional<WorkerState>> &workers, QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 0, 16, 8);
    m_row->setSpacing(8);
    setWorkers(workers);
}

// Matches workers to cards by position: surplus cards are deleted from the end, existing ones get
// the new state, and missing ones are added.
void WorkerStatusBar::setWorkers(const QList<std::optional<WorkerState>> &workers)
{
    // Cards persist across updates so their timers and sizes carry on.
    while (m_cards.size() > workers.size())
        delete m_cards.takeLast();
    for (qsizetype i = 0; i < workers.size(); ++i) {
        if (i < m_cards.size()) {
            m_cards[i]->setState(workers[i]);
        } else {
            auto *card = new WorkerCard(workers[i], this);
            // Equal stretch shares the width evenly, and top alignment lets cards of different
            // heights stand side by side without being stretched.
            m_row->addWidget(card, 1, Qt::AlignTop);
            m_cards.append(card);
        }
    }
    // An empty pool shows no row.
    if (workers.isEmpty()) {
        setVisible(false);
        // Remembers that the bar hid itself. A bar hidden by its owner while it had workers is
        // therefore not shown again by a mere update.
        m_hiddenWhileEmpty = true;
    } else if (m_hiddenWhileEmpty) {
        m_hiddenWhileEmpty = false;
        setVisible(true);
    }
}
