/*
 * Paints the table of countries by hand and fills the statistics tab around it. The tab's sections
 * are laid out once in the constructor, empty of text and figures; each refresh with a state
 * machine then translates the titles, rebuilds the metric cards if the language changed, and
 * pushes new values into the chart, cards, country table and keyword lists. The cards must exist
 * before their values are set, and they are matched to the figures by position. The country
 * table's painting, hit testing, button placing and size hint rest on the same three heights and
 * must change together.
 */
#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/detail_widgets.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "routes/application_detail/detail_statistics.h"
#include "resources/widgets/tables/mini_keyword_table.h"
#include "routes/application_detail/rank_history_chart.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "system/language/app_localizations.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_service.h"
#include "utils/detached.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {


bool darkTheme() { return CurrentTheme::instance().isDark(); }

// Three countries and the add row make 36 + 3 * 40 + 56 + 4 = 216 px, the last 4 being added by
// sizeHint(); the third row starts at 36 + 2 * 40 = 116.
constexpr int kHeaderHeight = 36;
constexpr int kRowHeight = 40;
constexpr int kAddRowHeight = 56;

} // namespace

// --- Country opportunity --------------------------------------------------------------------------

CountryOpportunitySection::CountryOpportunitySection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CountryOpportunitySection"));
    // Without tracking, Qt reports moves only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    // The fixed height makes the layout take the height of sizeHint(), which grows with the number
    // of rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is looked up at click time, so setData() can replace it without touching the
    // button.
    m_addButton = new LiquidGlassPillButton(QString(), [this] {
        if (m_onManage) m_onManage();
    }, CurrentTheme::instance().colors().accent, false, this);
    m_addButton->setObjectName(QStringLiteral("countryAddButton"));
    m_addButton->hide();
}

void CountryOpportunitySection::resizeEvent(QResizeEvent *) { placeAddButton(); }

// The button is a child widget over the painted add row, so it must be moved by hand whenever the
// width, the number of rows or its label changes. With two rows the add row starts at 36 + 80 =
// 116, and a button 32 px high goes to 116 + 12 = 128.
void CountryOpportunitySection::placeAddButton()
{
    m_addButton->setVisible(showsAddRow());
    if (!showsAddRow()) return;
    const QSize size = m_addButton->sizeHint();
    const int top = kHeaderHeight + int(m_items.size()) * kRowHeight;
    // The button sits 16 px from the trailing edge, which is the left one in a right-to-left
    // layout.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - 16 - size.width();
    m_addButton->setGeometry(x, top + (kAddRowHeight - size.height()) / 2, size.width(), size.height());
}

// The limits belong to the upper band: 19 is orange, 20 and 39 are yellow, 40 is green.
QColor CountryOpportunitySection::barColor(int o, const QColor &orange, const QColor &yellow, const QColor &green)
{
    if (o < 20) return orange;
    if (o < 40) return yellow;
    return green;
}

void CountryOpportunitySection::setData(QList<CountryOpportunity> opportunities, std::optional<QString> selected,
                                        std::function<void(QString)> onSelect, std::function<void()> onManage)
{
    m_items = std::move(opportunities);
    m_selected = std::move(selected);
    m_onSelect = std::move(onSelect);
    m_onManage = std::move(onManage);
    // Label, colour and icon are set with every new data, so they follow a change of language or
    // theme. They come before placeAddButton(), which measures the button.
    m_addButton->setLabel(translate(QStringLiteral("country_add_button")));
    m_addButton->setColor(CurrentTheme::instance().colors().accent);
    m_addButton->setIcon(KitIcon::globe);
    placeAddButton();
    // The number of rows may have changed, so the layout must ask for the height again; update()
    // alone would only repaint at the old size.
    updateGeometry();
    update();
}

// The width of 600 is a preference, since the horizontal policy lets the section expand; the
// height is the part that counts.
QSize CountryOpportunitySection::sizeHint() const
{
    return QSize(600, kHeaderHeight + int(m_items.size()) * kRowHeight + (showsAddRow() ? kAddRowHeight : 0) + 4);
}

// Gives -1 above the rows, below them and on the add row. The test against the header is needed
// because integer division rounds towards zero: y = 10 gives (10 - 36) / 40 = 0, which would pass
// for the first row. At y = 80 the result is 44 / 40 = 1, the second row.
int CountryOpportunitySection::rowAt(QPoint pos) const
{
    const int i = (pos.y() - kHeaderHeight) / kRowHeight;
    return pos.y() >= kHeaderHeight && i < m_items.size() ? i : -1;
}

void CountryOpportunitySection::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(clip, c.cardBackground);
    // Row highlights run the full width, so without the clip they would paint over the rounded
    // corners.
    p.setClipPath(clip);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Proportional columns: country 16, keywords 9, top 10 8, popularity 10, difficulty 10, gap 16 px,
    // opportunity 18, gap 12 px, best keywords 26.
    const double inner = width() - 32 - 28;
    // The seven shares add up to 97, and the 60 px taken off before are the two side margins of 16
    // and the gaps of 16 and 12. At a width of 1030 the unit is 970 / 97 = 10, so the country
    // column gets 160 px and the best keywords 260.
    const double unit = inner / 97.0;
    const double widths[] = {16 * unit, 9 * unit, 8 * unit, 10 * unit, 10 * unit, 16, 18 * unit, 12, 26 * unit};
    // Adds up the columns before the wanted one from the leading margin, then mirrors the box for
    // right-to-left. In a width of 1030 the first cell runs from 16 to 176, and mirrored from 854
    // to 1014.
    auto cell = [&](int column, double top, double h) {
        double x = 16;
        for (int i = 0; i < column; ++i) x += widths[i];
        QRectF r(x, top, widths[column], h);
        if (rtl) r.moveLeft(width() - r.right());
        return r;
    };
    // The side is already chosen for the direction here. AlignAbsolute keeps Qt from swapping left
    // and right a second time in a right-to-left layout.
    const int lead = int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    const int trail = int((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter);
    p.setFont(pieces::font(11, QFont::DemiBold));
    p.setPen(c.textTertiary);
    const char *heads[] = {"country_col_country", "country_col_keywords", "country_col_top10", "country_col_popularity",
                           "country_col_difficulty", nullptr, "country_col_opportunity", nullptr, "country_col_best_keywords"};
    // Columns 1 to 4 hold numbers and align to the trailing edge like the values below them. The
    // null heads at 5 and 7 are the fixed gaps, kept in the array so that the indexes match the
    // widths.
    for (int i = 0; i < 9; ++i)
        if (heads[i])
            p.drawText(cell(i, 12, 20), (i >= 1 && i <= 4) ? trail : lead, translate(QString::fromLatin1(heads[i])));
    QColor line = darkTheme() ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10);
    for (int r = 0; r < m_items.size(); ++r) {
        const CountryOpportunity &o = m_items[r];
        const double top = kHeaderHeight + r * double(kRowHeight);
        p.setPen(QPen(line, 0.5));
        p.drawLine(QPointF(16, top), QPointF(width() - 16, top));
        const bool selected = m_selected && *m_selected == o.country();
        // Selection wins over hover: a selected row keeps the accent at 10 percent under the
        // pointer as well.
        if (selected || r == m_hover) {
            QColor fill = selected ? c.accent : (darkTheme() ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 6));
            if (selected) fill.setAlphaF(0.10);
            p.fillRect(QRectF(0, top, width(), kRowHeight), fill);
        }
        // The badge goes to the first row, so it depends on the order in which the list was given.
        // A single country has nothing to be compared with and gets none.
        const bool best = r == 0 && m_items.size() >= 2;
        const QRectF cc = cell(0, top, kRowHeight);
        // The flag at 14, 8 px, the short name at 13 (cut with an ellipsis).
        p.setFont(pieces::font(14));
        p.setPen(c.textPrimary);
        const QString flag = countryFlag(o.country());
        // The metrics follow the painter's current font, so the flag is measured before the
        // smaller name font is set.
        const double flagWidth = p.fontMetrics().horizontalAdvance(flag);
        p.drawText(cc, lead, flag);
        const QFont nameFont = pieces::font(13, selected ? QFont::DemiBold : QFont::Normal);
        p.setFont(nameFont);
        // The 18 px are the gap of 6 before the badge and the padding of 12 inside it, both used
        // again when it is drawn. The room is set aside first, so that a long name is cut and the
        // badge stays whole.
        const double badgeRoom = best ? QFontMetrics(pieces::font(10, QFont::DemiBold)).horizontalAdvance(
                                            translate(QStringLiteral("country_best_badge"))) + 18
                                      : 0;
        // In a cell of 160 px with a flag of 18 and 42 px kept for the badge, the name gets 160 -
        // 18 - 8 - 42 = 92. A narrower cell stops at zero instead of going negative.
        const QString name = p.fontMetrics().elidedText(countryShortName(o.country()), Qt::ElideRight,
                                                        int(std::max(0.0, cc.width() - flagWidth - 8 - badgeRoom)));
        const QRectF nameBox = cc.adjusted(rtl ? 0 : flagWidth + 8, 0, rtl ? -(flagWidth + 8) : 0, 0);
        p.drawText(nameBox, lead, name);
        if (best) {
            // Measured from the shortened name, so the badge stands right after the text really
            // drawn. It needs the name's own font, since the badge font is about to be set.
            const double w = flagWidth + 8 + QFontMetrics(nameFont).horizontalAdvance(name);
            p.setFont(pieces::font(10, QFont::DemiBold));
            const QString badge = translate(QStringLiteral("country_best_badge"));
            const double bw = p.fontMetrics().horizontalAdvance(badge) + 12;
            QRectF b(rtl ? cc.right() - w - 6 - bw : cc.left() + w + 6, top + (kRowHeight - 16) / 2.0, bw, 16);
            QColor g = c.green;
            g.setAlphaF(0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(b, 4, 4);
            p.setPen(c.green);
            p.drawText(b, Qt::AlignCenter, badge);
        }
        p.setFont(pieces::font(13));
        // The order is that of columns 1 to 4, hence cell(i + 1); index 1, the top 10 count, is
        // the green one.
        const int values[] = {o.keywordCount(), o.top10Count(), o.avgPopularity(), o.avgDifficulty()};
        for (int i = 0; i < 4; ++i) {
            p.setPen(i == 1 ? c.green : c.textPrimary);
            p.drawText(cell(i + 1, top, kRowHeight), trail, QString::number(values[i]));
        }
        const QRectF oc = cell(6, top, kRowHeight);
        // The bar leaves 32 px at the trailing end: 24 for the number and 8 between them. Its 6 px
        // of height start at 17, which centres it in the row of 40.
        const QRectF track(rtl ? oc.left() + 32 : oc.left(), top + 17, oc.width() - 32, 6);
        QColor t = c.border;
        t.setAlpha(40);
        p.setPen(Qt::NoPen);
        p.setBrush(t);
        p.drawRoundedRect(track, 3, 3);
        QRectF fill = track;
        // The clamp keeps the bar inside its track, while the number beside it is printed as it
        // is. On a track of 148 px a score of 50 fills 74.
        fill.setWidth(track.width() * std::clamp(o.opportunity(), 0, 100) / 100.0);
        // Setting the width keeps the left edge in place, so for right-to-left the bar is moved to
        // grow from the right end.
        if (rtl) fill.moveRight(track.right());
        p.setBrush(barColor(o.opportunity(), c.orange, c.yellow, c.green));
        p.drawRoundedRect(fill, 3, 3);
        p.setFont(pieces::font(13, QFont::DemiBold));
        p.setPen(c.textPrimary);
        p.drawText(QRectF(rtl ? oc.left() : oc.right() - 24, top, 24, kRowHeight), trail, QString::number(o.opportunity()));
        p.setFont(pieces::font(12));
        p.setPen(c.textSecondary);
        const QRectF bk = cell(8, top, kRowHeight);
        p.drawText(bk, lead, p.fontMetrics().elidedText(o.topKeywords().join(QStringLiteral(", ")), Qt::ElideRight, int(bk.width())));
    }
    if (showsAddRow()) {
        // The same top as in placeAddButton(), so the line and the hint stay level with the
        // button.
        const double top = kHeaderHeight + m_items.size() * double(kRowHeight);
        p.setPen(QPen(line, 0.5));
        p.drawLine(QPointF(16, top), QPointF(width() - 16, top));
        // The hint takes the width the button leaves: 16, the hint, 12, the button, 16.
        const double room = width() - 32 - 12 - m_addButton->sizeHint().width();
        p.setFont(pieces::font(12));
        p.setPen(c.textTertiary);
        // At a width of 600 with a button of 120 the hint gets 600 - 32 - 12 - 120 = 436 px, from
        // 16 to 452, and the button begins at 464.
        p.drawText(QRectF(rtl ? width() - 16 - room : 16, top, std::max(0.0, room), kAddRowHeight), lead,
                   p.fontMetrics().elidedText(translate(QStringLiteral("country_add_hint")), Qt::ElideRight, int(room)));
    }
}

void CountryOpportunitySection::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints only when the pointer enters another row, not at each pixel it moves.
    if (row != m_hover) {
        m_hover = row;
        update();
    }
}

void CountryOpportunitySection::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

void CountryOpportunitySection::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // The row under the release point counts. m_selected is left alone here: the highlight moves
    // when setData() brings the new selection.
    if (row >= 0 && m_onSelect) m_onSelect(m_items[row].country());
}

// --- Tab ------------------------------------------------------------------------------------------

ApplicationDetailStatisticsView::ApplicationDetailStatisticsView(QWidget *parent) : QWidget(parent)
{
    m_content = detailui::scrollingContent(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(10);
    auto title = [&](const char *key, bool first = false) {
        auto *l = new SettingsSectionTitle(QString(), m_content);
        // The title is made without text and carries its translation key as a property; refresh()
        // turns the key into text, so a change of language needs no new widgets.
        l->setProperty("key", QString::fromLatin1(key));
        m_sectionTitles << l;
        // Sections are set further apart than the items within one; the first already has the
        // column's top margin above it.
        if (!first) col->addSpacing(18);
        col->addWidget(l);
    };
    title("section_rank_history", true);
    m_chart = new RankHistoryChart(m_content);
    col->addWidget(m_chart);

    // Makes two empty rows and remembers them, so that buildCards() can replace the cards later
    // without disturbing the sections around them.
    auto cardRows = [&](QList<QHBoxLayout *> &rows) {
        for (int r = 0; r < 2; ++r) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            col->addLayout(row);
            rows << row;
        }
    };
    title("section_overview");
    cardRows(m_overviewRows);
    title("section_countries");
    m_countries = new CountryOpportunitySection(m_content);
    col->addWidget(m_countries);
    title("section_rank_distribution");
    cardRows(m_bucketRows);
    auto pair = [&](QWidget *&holder, MiniKeywordTable *&a, MiniKeywordTable *&b) {
        // A widget rather than a bare layout, so that refresh() can hide the pair together with
        // its top margin.
        holder = new QWidget(m_content);
        auto *row = new QHBoxLayout(holder);
        // 28 above the tables: the column's own 10 and 18 more.
        row->setContentsMargins(0, 18, 0, 0);
        row->setSpacing(24);
        a = new MiniKeywordTable(holder);
        b = new MiniKeywordTable(holder);
        // Tables of unequal length start at the same height and are not centred against each
        // other.
        row->addWidget(a, 1, Qt::AlignTop);
        row->addWidget(b, 1, Qt::AlignTop);
        col->addWidget(holder);
    };
    pair(m_moversRow, m_movers, m_drops);
    pair(m_newRow, m_new, m_dropped);
    col->addStretch(1);
}

// Replaces both sets of cards with new ones that show "0" until refresh() sets their values.
void ApplicationDetailStatisticsView::buildCards()
{
    for (QHBoxLayout *row : m_overviewRows + m_bucketRows) {
        // Taking an item out of a layout deletes neither the item nor its widget, so both are
        // deleted here, the widget first because it is reached through the item.
        while (QLayoutItem *item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    // The lists still point at the deleted cards and must be emptied before new ones are added.
    m_overviewCards.clear();
    m_bucketCards.clear();
    // The value colours are roles of the theme: the cards follow a light/dark switch themselves.
    using Role = MetricCard::ColorRole;
    struct Figure { const char *key; Role color; };
    const Figure overview[] = {{"stat_total_keywords", &CustomThemes::textPrimary}, {"stat_ranked", &CustomThemes::textPrimary},
                               {"stat_unranked", &CustomThemes::textPrimary}, {"stat_improved", &CustomThemes::green},
                               {"stat_declined", &CustomThemes::red}, {"stat_new_entries", &CustomThemes::teal},
                               {"stat_dropped_out", &CustomThemes::orange}};
    // Five cells to a row: indexes 0 to 4 fill the first, 5 and 6 begin the second. Without the
    // blank cells at 7 to 9 those two cards would each stretch to half the row.
    for (int i = 0; i < 10; ++i) {
        QHBoxLayout *row = m_overviewRows[i / 5];
        if (i < 7) {
            auto *card = new MetricCard(translate(QString::fromLatin1(overview[i].key)), QStringLiteral("0"),
                                        overview[i].color, m_content);
            // The key serves as the object name, so cardValue() finds a card in any language.
            card->setObjectName(QString::fromLatin1(overview[i].key));
            m_overviewCards << card;
            row->addWidget(card, 1);
        } else {
            // Three empty cells of a card's width.
            row->addWidget(new QWidget(m_content), 1);
        }
    }
    // The order must match the buckets that refresh() reads by index: 0 is "#1", 5 is "6–10" and 9
    // is "100+". The dashes are not Latin-1, so the labels are read as UTF-8.
    static const char *labels[] = {"#1", "#2", "#3", "#4", "#5", "6–10", "11–20", "21–50", "51–100", "100+"};
    const Role colors[] = {&CustomThemes::green,  &CustomThemes::green,  &CustomThemes::green,  &CustomThemes::green,
                           &CustomThemes::green,  &CustomThemes::green,  &CustomThemes::yellow, &CustomThemes::yellow,
                           &CustomThemes::orange, &CustomThemes::red};
    for (int i = 0; i < 10; ++i) {
        auto *card = new MetricCard(QString::fromUtf8(labels[i]), QStringLiteral("0"), colors[i], m_content);
        m_bucketCards << card;
        m_bucketRows[i / 5]->addWidget(card, 1);
    }
    // Records the language the titles were made in; refresh() compares it with the current one to
    // decide whether to build again.
    m_cardsLook = AppLocalizations::currentLanguageCode();
}

// Joins value and subtitle with a space: a card showing 30 with the subtitle 60% gives "30 60%".
// An unknown key, or a call before the cards are built, gives an empty string.
QString ApplicationDetailStatisticsView::cardValue(const QString &key) const
{
    for (MetricCard *card : m_overviewCards)
        if (card->objectName() == key) return card->value() + (card->subtitle() ? u' ' + *card->subtitle() : QString());
    return {};
}

void ApplicationDetailStatisticsView::refresh(ApplicationDetailView *page)
{
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    for (QLabel *l : m_sectionTitles) l->setText(translate(l->property("key").toString()));
    // The cards' titles are theirs from the start: made again for another language.
    if (m_cardsLook != AppLocalizations::currentLanguageCode()) buildCards();
    // The chart and the country table keep their callbacks beyond this call, so they get a guarded
    // pointer.
    QPointer<ApplicationDetailBloc> b(bloc);
    const QList<AppVersion> versions = bloc->versions();
    m_chart->setData(bloc->rankHistory(), versions, bloc->rankHistoryLoading(), bloc->rankHistoryFailed(),
                     bloc->rankHistoryDays(), [b](int days) {
                         if (b) b->add(ChangeRankHistoryPeriodApplicationDetailEvent{days});
                     });

    // Cards and keyword lists come from one pass over the same rows, so their figures belong
    // together. The rank history and the country figures are taken from the state machine
    // directly.
    const DetailStatistics s = DetailStatistics::compute(bloc->rows());
    // Matched to the cards by position, so the order must stay that of the overview array in
    // buildCards(): index 3 is improved there and here.
    const int values[] = {s.total, s.ranked, s.unranked, s.improved, s.declined, s.newEntries, s.droppedOut};
    // Only the card at index 1, the ranked keywords, has a subtitle: their share in percent.
    for (int i = 0; i < m_overviewCards.size(); ++i)
        m_overviewCards[i]->setValue(formatCount(values[i]),
                                     i == 1 ? std::optional(QString::number(s.rankedShare) + u'%') : std::nullopt);
    // Relies on buildCards() having made ten bucket cards, which is why the language check comes
    // earlier.
    for (int i = 0; i < 10; ++i) m_bucketCards[i]->setValue(formatCount(s.buckets[size_t(i)]));
    // The last argument is an empty function unless the user may edit and the page has a country
    // picker. Choosing a row only sends an event; the new selection returns with a later refresh.
    m_countries->setData(bloc->countryOpportunities(), bloc->selectedCountry(),
                         [b](QString country) { if (b) b->add(SelectCountryApplicationDetailEvent{country}); },
                         bloc->canEdit() && page->dialogs().countryPicker
                             ? std::function<void()>([pg = QPointer<ApplicationDetailView>(page)] {
                                   if (pg) spawnDetached(pg->openCountryPicker());
                               })
                             : std::function<void()>());
    m_movers->setData(translate(QStringLiteral("section_top_movers")), s.topMovers);
    m_drops->setData(translate(QStringLiteral("section_biggest_drops")), s.biggestDrops);
    m_movers->setVisible(!s.topMovers.isEmpty());
    m_drops->setVisible(!s.biggestDrops.isEmpty());
    // The holder goes when both lists are empty, so its margin leaves no gap. With one list
    // filled, that table takes the whole width, as a layout gives hidden widgets no space.
    m_moversRow->setVisible(!s.topMovers.isEmpty() || !s.biggestDrops.isEmpty());
    m_new->setData(translate(QStringLiteral("section_new_entries")), s.newEntryRows);
    m_dropped->setData(translate(QStringLiteral("section_dropped_out")), s.droppedRows);
    m_new->setVisible(!s.newEntryRows.isEmpty());
    m_dropped->setVisible(!s.droppedRows.isEmpty());
    // The same rule as for movers and drops, decided separately, so either pair can show without
    // the other.
    m_newRow->setVisible(!s.newEntryRows.isEmpty() || !s.droppedRows.isEmpty());
}
