/*
 * Draws a rounded pill of clickable segments for period, country, filter and further actions, and
 * builds the menus they open. The segments hold no data: their callbacks read the pill's m_config
 * at each paint, measurement and tap, so refresh has to run after the config changes. A tap opens
 * a menu or popup, and the choice goes to the matching callback in the config. The pill does not
 * store the choice itself; its look follows when setConfig brings a new Config. Menu values are
 * plain strings, which tie the entry builders to the code that handles the choice.
 */
#include "resources/widgets/shared/country_and_more_pill.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/popups/keyword_filter_popup.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Shared by the pill, its segments and the separators, so that they line up without any vertical
// layout.
constexpr int kHeight = 30;
constexpr int kSegmentPadding = 10;
// Stands for "all countries", both on the country segment and in its menu.
const QString kGlobe = QStringLiteral("\U0001F310");

// A thin vertical line between two segments.
class PillSeparator : public QWidget {
public:
    explicit PillSeparator(QWidget *parent) : QWidget(parent) { setFixedSize(1, kHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(CurrentTheme::instance().colors().border, 0.5));
        // A 16 px line centred in the height: from y = 7 to y = 23 in a 30 px pill.
        p.drawLine(QPointF(0.5, (kHeight - 16) / 2.0), QPointF(0.5, (kHeight + 16) / 2.0));
    }
};

// Builds one row of the country menu. The value is what the menu hands back when the row is
// chosen; a checked row is marked by accent colour, emphasis and a trailing check together.
ThemedMenuEntry countryItem(const QString &value, const QString &glyph, const QString &label, bool checked)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    ThemedMenuEntry e = themedMenuItem(KitIcon::none, label, value, true, std::nullopt,
                                       checked ? std::optional<QColor>(c.accent) : std::nullopt);
    e.leadingText = glyph;
    e.emphasised = checked;
    e.trailingCheck = checked;
    return e;
}

} // namespace

// Lists the entries for the actions that are available. Each value string here must also stand in
// the table of runMoreAction, or choosing the entry does nothing. While busy, refresh, the keyword
// entries and delete stay visible but disabled; select, move and the two exports do not depend on
// it.
QList<ThemedMenuEntry> moreMenuEntries(const MoreMenuActions &a, bool busy, bool canEdit)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QList<ThemedMenuEntry> entries;
    if (a.refresh)
        entries << themedMenuItem(KitIcon::refresh, translate("refresh"), "refresh", !busy, c.accent);
    if (a.discover || a.advancedDiscover || a.addKeywords || a.transferKeywords || a.importCsv) {
        // This divider parts the keyword entries from refresh, so without refresh the menu does
        // not open with a line.
        if (a.refresh)
            entries << themedMenuDivider();
        if (a.discover)
            entries << themedMenuItem(KitIcon::search, translate("menu_keyword_discovery"), "discovery", !busy);
        if (a.advancedDiscover)
            entries << themedMenuItem(KitIcon::sparkle, translate("menu_advanced_keyword_discovery"), "advanced_discovery", !busy);
        if (a.addKeywords)
            entries << themedMenuItem(KitIcon::plus, translate("menu_add_keywords"), "add", !busy);
        if (a.transferKeywords)
            entries << themedMenuItem(KitIcon::swap, translate("menu_transfer_keywords"), "transfer", !busy);
        if (a.importCsv)
            entries << themedMenuItem(KitIcon::upload, translate("menu_import_csv"), "import_csv", !busy);
    }
    // Selecting needs the edit right as well as a callback; without either the entry is left out,
    // not disabled.
    const bool select = a.selectKeywords && canEdit;
    if (select)
        entries << themedMenuDivider() << themedMenuItem(KitIcon::checklist, translate("menu_select_keywords"), "select");
    if (a.moveApplication)
        entries << themedMenuDivider() << themedMenuItem(KitIcon::moveToFolder, translate("menu_move_project"), "move");
    if (a.refresh || a.discover || a.addKeywords || a.moveApplication || select)
        entries << themedMenuDivider();
    // Unlike the others, the two exports are listed in every case and only disabled when their
    // action is missing.
    entries << themedMenuItem(KitIcon::download, translate("menu_export_csv"), "export", a.exportCsv);
    entries << themedMenuItem(KitIcon::history, translate("menu_export_history_csv"), "history", a.exportHistory);
    if (a.deleteApplication) {
        entries << themedMenuDivider();
        // The red colours are given only to the enabled entry, so a disabled delete does not stand
        // out.
        entries << (busy ? themedMenuItem(KitIcon::bin, translate("menu_delete_project"), "delete", false)
                         : themedMenuItem(KitIcon::bin, translate("menu_delete_project"), "delete", true, c.red, c.red));
    }
    return entries;
}

// Puts the "all" row first, then the countries in the order given. No selection checks the "all"
// row; a selected code that is not in the list leaves every row unchecked.
QList<ThemedMenuEntry> countryMenuEntries(const std::optional<QString> &selected, const QStringList &countries)
{
    QList<ThemedMenuEntry> entries;
    // "_all" is a marker, not a country code: openCountryMenu turns it back into an empty
    // optional.
    entries << countryItem(QStringLiteral("_all"), kGlobe, translate("filter_all"), !selected.has_value());
    for (const QString &code : countries)
        entries << countryItem(code, countryFlag(code), countryShortName(code), selected && *selected == code);
    return entries;
}

// Offers three fixed periods, with the text serving as label and value alike. An empty period
// equals none of them, so no row gets the check icon.
QList<ThemedMenuEntry> periodMenuEntries(const std::optional<QString> &period)
{
    const QColor accent = CurrentTheme::instance().colors().accent;
    QList<ThemedMenuEntry> entries;
    for (const char *text : {"24h", "7d", "28d"}) {
        const QString value = QString::fromLatin1(text);
        ThemedMenuEntry e = themedMenuItem(period == value ? KitIcon::check : KitIcon::none, value, value, true, accent);
        e.keepIconSlot = true;
        entries << e;
    }
    return entries;
}

// Takes functions for content and width instead of fixed values, so a segment shows the owner's
// current state without being rebuilt. Whoever changes that state must call updateGeometry and
// update, since the segment cannot notice it.
PillSegment::PillSegment(std::function<void(QPainter &, const QRect &)> paintContent, std::function<int()> contentWidth,
                         std::function<void()> onTap, Rounding rounding, QWidget *parent)
    : QWidget(parent), m_paint(std::move(paintContent)), m_width(std::move(contentWidth)), m_onTap(std::move(onTap)),
      m_rounding(rounding)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kHeight);
    focus_ring::enable(this, {.radius = -1, .inside = true});
}

// The content width plus 10 px on both sides: a 14 px icon makes a segment of 34x30.
QSize PillSegment::sizeHint() const { return QSize(m_width() + 2 * kSegmentPadding, kHeight); }

void PillSegment::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        QColor fill = CurrentTheme::instance().colors().accent;
        // Alpha 20 of 255 is about 8 %, a light tint that leaves the pill's background visible.
        fill.setAlpha(20);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The pill's ends are round: the leading segment rounds its leading side, the trailing one
        // its trailing side.
        const bool roundLeft = (m_rounding == Rounding::leading) != rtl && m_rounding != Rounding::none;
        // Comparing with rtl swaps the sides: a leading segment rounds its left end in a
        // left-to-right layout and its right end in a right-to-left one. The test for none is
        // needed because in a right-to-left layout the comparison alone would come out true for it
        // on both sides.
        const bool roundRight = (m_rounding == Rounding::trailing) != rtl && m_rounding != Rounding::none;
        const QRectF r(rect());
        const qreal radius = r.height() / 2;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Starts from a fully rounded shape and squares an end by adding a strip as wide as the
        // radius: 15 px for a height of 30.
        if (!roundLeft)
            path = path.united([&] { QPainterPath s; s.addRect(r.left(), r.top(), radius, r.height()); return s; }());
        if (!roundRight)
            path = path.united([&] { QPainterPath s; s.addRect(r.right() - radius, r.top(), radius, r.height()); return s; }());
        p.fillPath(path, fill);
    }
    // Comes after the hover fill so that the content lies on top of it.
    m_paint(p, rect().adjusted(kSegmentPadding, 0, -kSegmentPadding, 0));
}

void PillSegment::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void PillSegment::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void PillSegment::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release and only inside the segment, so dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // Runs a copy, so the function object stays alive even if the tap leads to this segment
        // being destroyed. Nothing may touch members after the call.
        auto tap = m_onTap;
        tap();
    }
}

void PillSegment::keyPressEvent(QKeyEvent *event)
{
    // Gives keyboard users the same tap as the mouse; other keys go on to the base class, which
    // keeps normal key handling working.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        auto tap = m_onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Builds the segments once; later changes go through refresh, which shows, hides and reshapes
// them. The lambdas capture this and are owned by child widgets, so they read m_config as it is at
// the time of the call.
CountryAndMorePill::CountryAndMorePill(Config config, QWidget *parent) : QWidget(parent), m_config(std::move(config))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Keeps the pill exactly as large as its visible segments, so it shrinks when the period
    // segment is hidden.
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto periodFont = [this] {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        return f;
    };
    // While no period is set the text is empty; refresh hides the segment in that case.
    m_period = new PillSegment(
        [this, periodFont](QPainter &p, const QRect &r) {
            p.setFont(periodFont());
            p.setPen(CurrentTheme::instance().colors().textPrimary);
            p.drawText(r, Qt::AlignCenter, m_config.period.value_or(QString()));
        },
        [this, periodFont] { return QFontMetrics(periodFont()).horizontalAdvance(m_config.period.value_or(QString())) + 1; },
        [this] { spawnDetached(openPeriodMenu()); }, PillSegment::Rounding::leading, this);
    m_periodSeparator = new PillSeparator(this);

    auto flagFont = [this] {
        QFont f = font();
        f.setPixelSize(15);
        return f;
    };
    // Created as the leading segment, but refresh at the end of the constructor sets the rounding
    // that fits the config.
    m_country = new PillSegment(
        [this, flagFont](QPainter &p, const QRect &r) {
            p.setFont(flagFont());
            p.setPen(CurrentTheme::instance().colors().textPrimary);
            p.drawText(r, Qt::AlignCenter, m_config.selectedCountry ? countryFlag(*m_config.selectedCountry) : kGlobe);
        },
        [this, flagFont] {
            // At least 18 px wide, so narrow flag glyphs do not make the segment shrink.
            return std::max(18, QFontMetrics(flagFont()).horizontalAdvance(
                                    m_config.selectedCountry ? countryFlag(*m_config.selectedCountry) : kGlobe));
        },
        [this] { spawnDetached(openCountryMenu()); }, PillSegment::Rounding::leading, this);

    m_filter = new PillSegment(
        [this](QPainter &p, const QRect &r) {
            // QRect::center rounds down to whole pixels: in a 34x30 segment it is (16, 14), so the
            // icon runs from 9.5 to 23.5 across and from 7.5 to 21.5 down.
            paintKitIcon(p, KitIcon::filter, QRectF(r.center().x() - 6.5, r.center().y() - 6.5, 14, 14), filterIconColor());
        },
        [] { return 14; }, [this] { openFilter(); }, PillSegment::Rounding::none, this);

    m_more = new PillSegment(
        [](QPainter &p, const QRect &r) {
            paintKitIcon(p, KitIcon::ellipsis, QRectF(r.center().x() - 6.5, r.center().y() - 6.5, 14, 14),
                         CurrentTheme::instance().colors().textSecondary);
        },
        [] { return 14; }, [this] { spawnDetached(openMoreMenu()); }, PillSegment::Rounding::trailing, this);

    row->addWidget(m_period);
    row->addWidget(m_periodSeparator);
    row->addWidget(m_country);
    row->addWidget(new PillSeparator(this));
    row->addWidget(m_filter);
    row->addWidget(new PillSeparator(this));
    row->addWidget(m_more);
    m_period->setAccessibleName(QStringLiteral("period"));
    m_filter->setAccessibleName(translate(QStringLiteral("keyword_filter")));
    m_more->setAccessibleName(translate(QStringLiteral("more_actions")));
    // Colours are looked up at each paint, so a repaint is all a theme change needs.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

void CountryAndMorePill::setConfig(Config config)
{
    m_config = std::move(config);
    refresh();
}

// Brings visibility, rounding, accessible name and widths in line with m_config. It is safe to
// repeat, as it derives everything from the config and keeps nothing of its own.
void CountryAndMorePill::refresh()
{
    // A period without a callback could not be changed, so the segment needs both to appear.
    const bool period = m_config.period.has_value() && bool(m_config.onPeriodChanged);
    m_period->setVisible(period);
    m_periodSeparator->setVisible(period);
    // The country segment is the pill's leading end only while the period segment is hidden.
    m_country->setRounding(period ? PillSegment::Rounding::none : PillSegment::Rounding::leading);
    m_country->setAccessibleName(m_config.selectedCountry ? countryShortName(*m_config.selectedCountry)
                                                          : translate(QStringLiteral("filter_all")));
    // Widths come from callbacks that read m_config, so the layout has to be told to ask for the
    // size hints again.
    for (PillSegment *s : {m_period, m_country, m_filter, m_more})
        s->updateGeometry();
    update();
    for (PillSegment *s : {m_period, m_country, m_filter, m_more})
        s->update();
}

QColor CountryAndMorePill::filterIconColor() const
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // The colour is the segment's only sign that a filter is in force.
    return m_config.filterState.isActive() ? c.orange : c.textSecondary;
}

// Reduces the config to which callbacks are set; moreMenuEntries decides from these flags what to
// list or enable.
MoreMenuActions CountryAndMorePill::moreActions() const
{
    MoreMenuActions a;
    a.refresh = bool(m_config.onRefresh);
    a.discover = bool(m_config.onDiscover);
    a.advancedDiscover = bool(m_config.onAdvancedDiscover);
    a.addKeywords = bool(m_config.onAddKeywords);
    a.transferKeywords = bool(m_config.onTransferKeywords);
    a.importCsv = bool(m_config.onImportCsv);
    a.exportCsv = bool(m_config.onExportCsv);
    a.exportHistory = bool(m_config.onExportHistory);
    a.moveApplication = bool(m_config.onMoveApplication);
    a.deleteApplication = bool(m_config.onDeleteApplication);
    a.selectKeywords = bool(m_config.onSelectKeywords);
    return a;
}

// Paints the shared background and frame; the segments and separators are child widgets and draw
// over it. The 0.25 px inset keeps the 0.5 px frame within the widget.
void CountryAndMorePill::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.surfaceVariant);
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

QCoro::Task<void> CountryAndMorePill::openPeriodMenu()
{
    QPointer<CountryAndMorePill> self(this);
    // Tasks are named before the co_await: GCC 12 mishandles temporaries with destructors inside one.
    QCoro::Task<std::optional<QString>> menu = showThemedPopupMenuBelow(m_period, periodMenuEntries(m_config.period));
    const std::optional<QString> chosen = co_await std::move(menu);
    // The pill may have been deleted while the menu was open, so self is tested before any member
    // is read. The callback is tested here too, since the config may have been replaced in the
    // meantime.
    if (!self || !chosen || !m_config.onPeriodChanged)
        co_return;
    // The callback may well call setConfig, which would replace the stored function while it runs;
    // the copy outlasts that.
    auto callback = m_config.onPeriodChanged;
    callback(*chosen);
}

QCoro::Task<void> CountryAndMorePill::openCountryMenu()
{
    QPointer<CountryAndMorePill> self(this);
    QCoro::Task<std::optional<QString>> menu =
        showThemedPopupMenuBelow(m_country, countryMenuEntries(m_config.selectedCountry, m_config.countries));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!self || !chosen || !m_config.onCountryChanged)
        co_return;
    auto callback = m_config.onCountryChanged;
    // The "_all" row becomes an empty optional, which means no country is selected; other values
    // are passed on as country codes.
    callback(*chosen == QLatin1String("_all") ? std::nullopt : std::optional<QString>(*chosen));
}

void CountryAndMorePill::openFilter()
{
    // The popup gets the current filter state and reports through a function that may be called
    // after the pill is gone, hence the QPointer in the capture instead of a bare this.
    showKeywordFilterPopup(m_filter, m_config.filterState, [self = QPointer<CountryAndMorePill>(this)](const FilterState &f) {
        if (self && self->m_config.onFilterChanged) {
            auto callback = self->m_config.onFilterChanged;
            callback(f);
        }
    });
}

QCoro::Task<void> CountryAndMorePill::openMoreMenu()
{
    // Busy and the edit right as they are now, when the menu opens.
    const KitEnvironment &env = KitEnvironment::current();
    // The entries are fixed at this point; a change of the busy state or edit right while the menu
    // is open does not alter them.
    const QList<ThemedMenuEntry> entries = moreMenuEntries(moreActions(), env.refreshBusy(), env.canEdit());
    QPointer<CountryAndMorePill> self(this);
    QCoro::Task<std::optional<QString>> menu = showThemedPopupMenuBelow(m_more, entries);
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!self || !chosen)
        co_return;
    runMoreAction(*chosen);
}

// Runs the callback that belongs to a menu value, at once and without asking back, delete
// included. A value that is not in the table is ignored.
void CountryAndMorePill::runMoreAction(const QString &value)
{
    // Holds pointers to Config members, not the callbacks themselves, so this one static table
    // serves every pill and each lookup reads the pill's own current config. A new menu action
    // needs a row here, a flag in moreActions and an entry in moreMenuEntries.
    static const QList<std::pair<QString, std::function<void()> Config::*>> actions = {
        {QStringLiteral("refresh"), &Config::onRefresh},
        {QStringLiteral("discovery"), &Config::onDiscover},
        {QStringLiteral("advanced_discovery"), &Config::onAdvancedDiscover},
        {QStringLiteral("add"), &Config::onAddKeywords},
        {QStringLiteral("transfer"), &Config::onTransferKeywords},
        {QStringLiteral("import_csv"), &Config::onImportCsv},
        {QStringLiteral("select"), &Config::onSelectKeywords},
        {QStringLiteral("move"), &Config::onMoveApplication},
        {QStringLiteral("export"), &Config::onExportCsv},
        {QStringLiteral("history"), &Config::onExportHistory},
        {QStringLiteral("delete"), &Config::onDeleteApplication},
    };
    for (const auto &[name, member] : actions) {
        if (name == value) {
            // The callback the pill has now; one that is gone by then is skipped.
            std::function<void()> callback = m_config.*member;
            if (callback)
                callback();
            return;
        }
    }
}
