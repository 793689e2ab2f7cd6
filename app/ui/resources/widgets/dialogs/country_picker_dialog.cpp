/*
 * Lets the user tick store countries one by one, by region chip or all at once, and returns the
 * ticked codes in the order they were added. Each action changes m_selected or m_query and then
 * calls refresh(), which rebuilds the rows and sets the state of the chips, the counter, the hint
 * and the done button. entriesFor() decides what is listed: headed regions without a query, a flat
 * list of matches with one. The region tables are built once and serve both the list and the
 * chips. QuickChip is the small pill button for the shortcuts; it counts as disabled while it has
 * no action.
 */
#include "resources/widgets/dialogs/country_picker_dialog.h"

#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/dialogs/wrap_layout.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Splits at every single space, so codes must be separated by exactly one. Where a literal
// continues on the next line, the space before the closing quote is needed: without it "by" and
// "md" would join into "bymd".
QStringList codesOf(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

const QStringList &europe()
{
    static const QStringList codes = codesOf(
        "gb de fr es it nl be lu at ch ie pt se no dk fi is fo pl cz sk hu ro bg hr si rs ba me mk al xk ee lv lt ua by "
        "md ge am az gr cy mt tr ru");
    return codes;
}
const QStringList &mena()
{
    static const QStringList codes = codesOf("il ae sa kw qa bh om jo lb iq ye eg dz tn ma ly");
    return codes;
}
const QStringList &asia()
{
    static const QStringList codes =
        codesOf("cn jp kr tw hk mo mn sg my th id ph vn kh la mm bn tl in pk bd lk np bt mv kz uz kg tj tm");
    return codes;
}
const QStringList &oceania()
{
    static const QStringList codes = codesOf("au nz fj pg sb pw fm");
    return codes;
}
const QStringList &subSaharan()
{
    static const QStringList codes = codesOf("ng gh sn ci ml bf ne gm gw bj cv lr sl tg mr ke tz ug rw et mg mu sc mz "
                                             "mw dj bi sd za bw na sz zw zm cm cg cd ga td ao st");
    return codes;
}
const QStringList &latin()
{
    static const QStringList codes = codesOf("br ar cl co pe ve ec bo py uy gy sr gt hn sv ni cr pa bz jm tt bs bb do "
                                             "ht dm gd kn lc vc ag ky bm tc vg ai ms");
    return codes;
}

} // namespace

// The headings of the unfiltered list, in display order. Mexico stands under North America here,
// while the chips in groups() count it as Latin America.
const QList<CountryRegion> &CountryPickerDialog::sections()
{
    static const QList<CountryRegion> list = {
        {"country_picker_section_north_america", "North America", codesOf("us ca mx")},
        {"country_picker_section_europe", "Europe", europe()},
        {"country_picker_section_mena", "Middle East and North Africa", mena()},
        {"country_picker_section_asia", "Asia", asia()},
        {"country_picker_section_oceania", "Oceania", oceania()},
        {"country_picker_section_sub_saharan_africa", "Sub-Saharan Africa", subSaharan()},
        {"country_picker_section_latin_america", "Latin America and Caribbean", latin()},
    };
    return list;
}

// The shortcut chips. Groups may overlap: every EU code is also in Europe, so ticking Europe
// lights the EU chip too. The order matters, because refresh() pairs each group with the chip at
// the same index.
const QList<CountryRegion> &CountryPickerDialog::groups()
{
    static const QList<CountryRegion> list = {
        {"country_picker_group_europe", "Europe", europe()},
        {"country_picker_group_eu", "EU",
         codesOf("at be bg hr cy cz dk ee fi fr de gr hu ie it lv lt lu mt nl pl pt ro sk si es se")},
        {"country_picker_group_north_america", "North America", codesOf("us ca")},
        {"country_picker_group_latin_america", "Latin America", latin() + QStringList{QStringLiteral("mx")}},
        {"country_picker_group_asia_pacific", "Asia Pacific", asia() + oceania()},
        {"country_picker_group_middle_east_africa", "Middle East and Africa", mena() + subSaharan()},
    };
    return list;
}

// The value of an entry is a translation key for a heading and a country code otherwise.
QList<CountryPickerDialog::Entry> CountryPickerDialog::entriesFor(const QString &query)
{
    QList<Entry> entries;
    // A query of spaces only counts as empty and gives the full list with headings.
    const QString q = query.trimmed().toLower();
    if (!q.isEmpty()) {
        int n = 0;
        for (const QString &code : countryCodes()) {
            // Matches any part of the display name or the code, so "de" finds the country with
            // that code and every country with "de" in its name.
            if (countryDisplayName(code).toLower().contains(q) || code.contains(q)) {
                // Stripes follow the number of matches, not the place in countryCodes(), so
                // visible rows alternate whatever was filtered out.
                entries.append({code, false, (n % 2) == 1});
                ++n;
            }
        }
        return entries;
    }
    for (const CountryRegion &section : sections()) {
        entries.append({QString::fromLatin1(section.labelKey), true, false});
        // Striping starts afresh under each heading: of us, ca and mx only ca is striped.
        for (int i = 0; i < section.codes.size(); ++i) {
            entries.append({section.codes.at(i), false, (i % 2) == 1});
        }
    }
    return entries;
}

QCoro::Task<std::optional<QStringList>> CountryPickerDialog::show(QWidget *context, QStringList codes)
{
    return showBlurDialog<QStringList>(
        [codes](DialogScope scope) { return new CountryPickerDialog(codes, scope); }, context);
}

CountryPickerDialog::CountryPickerDialog(QStringList codes, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{0, 16, 420}, parent)
{
    setObjectName(QStringLiteral("CountryPickerDialog"));
    // Drops repeated codes. The methods that add codes keep the list free of duplicates too, so
    // one removeOne() is enough to untick a country and the counter is right.
    for (const QString &code : codes) {
        if (!m_selected.contains(code)) {
            m_selected.append(code);
        }
    }
    QVBoxLayout *layout = body();
    layout->addWidget(makeTitleLine(translate(QStringLiteral("dialog_app_store_regions")), nullptr,
                                    [this] { closeButton(); }));

    LiquidGlassSearchBar::Config config;
    config.onChanged = [this](const QString &text) { setQuery(text); };
    config.expand = true;
    m_search = new LiquidGlassSearchBar(config, card());
    m_search->setObjectName(QStringLiteral("search"));
    layout->addWidget(m_search);

    auto *chips = new QWidget(card());
    auto *wrap = new WrapLayout(chips);
    for (const CountryRegion &group : groups()) {
        auto *chip = new QuickChip(translate(QString::fromLatin1(group.labelKey)), chips);
        chip->setObjectName(QString::fromLatin1(group.labelKey));
        // The chip keeps its own copy of the group, as the lambda outlives this loop.
        chip->setOnPressed([this, group] { toggleGroup(group); });
        wrap->addWidget(chip);
        m_groupChips.append(chip);
    }
    // This chip, the clear chip and the done button are made without an action; refresh() gives
    // them one when it applies.
    m_selectAllChip = new QuickChip(translate(QStringLiteral("country_picker_select_all")), chips);
    m_selectAllChip->setObjectName(QStringLiteral("selectAll"));
    wrap->addWidget(m_selectAllChip);
    m_clearChip = new QuickChip(translate(QStringLiteral("country_picker_clear")), chips);
    m_clearChip->setObjectName(QStringLiteral("clear"));
    wrap->addWidget(m_clearChip);
    layout->addWidget(chips);

    m_list = new TickListView(card());
    m_list->setObjectName(QStringLiteral("countries"));
    // A fixed height keeps the dialog from jumping while a search shortens the list.
    m_list->setFixedHeight(350);
    connect(m_list, &TickListView::rowClicked, this, [this](int index) {
        toggleCountry(m_list->tickModel()->row(index).key);
    });
    layout->addWidget(m_list);

    auto *footer = new QWidget(card());
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_count = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, footer);
    m_count->setObjectName(QStringLiteral("count"));
    m_manyHint = dialog_look::label(translate(QStringLiteral("country_picker_many_hint")), 11, QFont::Normal,
                                    &dialog_look::textMuted, footer);
    m_manyHint->setObjectName(QStringLiteral("manyHint"));
    m_manyHint->setWordWrap(true);
    texts->addWidget(m_count);
    texts->addWidget(m_manyHint);
    row->addLayout(texts, 1);
    m_done = new LiquidGlassPillButton(translate(QStringLiteral("chart_done")), {}, dialog_look::accent(), false, footer);
    m_done->setObjectName(QStringLiteral("done"));
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    layout->addWidget(footer);
    // Has to come last, because refresh() touches the list, every chip, the counter, the hint and
    // the done button.
    refresh();
}

// True only when each code of the group is ticked; one missing code turns the chip off, and its
// next press then fills the group up.
bool CountryPickerDialog::isGroupSelected(const CountryRegion &group) const
{
    for (const QString &code : group.codes) {
        if (!m_selected.contains(code)) {
            return false;
        }
    }
    return true;
}

bool CountryPickerDialog::allSelected() const
{
    for (const QString &code : countryCodes()) {
        if (!m_selected.contains(code)) {
            return false;
        }
    }
    return true;
}

void CountryPickerDialog::toggleCountry(const QString &code)
{
    // A country that is unticked and ticked again moves to the end of the result.
    if (!m_selected.removeOne(code)) {
        m_selected.append(code);
    }
    refresh();
}

void CountryPickerDialog::toggleGroup(const CountryRegion &group)
{
    // A complete group is cleared, any other is completed. With only "de" ticked, Europe adds the
    // rest after it. With all of Europe ticked, the EU chip removes its 27 codes, leaves others
    // such as "gb", and the Europe chip goes off.
    if (isGroupSelected(group)) {
        for (const QString &code : group.codes) {
            m_selected.removeOne(code);
        }
    } else {
        for (const QString &code : group.codes) {
            if (!m_selected.contains(code)) {
                m_selected.append(code);
            }
        }
    }
    refresh();
}

void CountryPickerDialog::selectAll()
{
    // Goes through all countries, not only those the search shows. Codes already ticked keep their
    // place.
    for (const QString &code : countryCodes()) {
        if (!m_selected.contains(code)) {
            m_selected.append(code);
        }
    }
    refresh();
}

void CountryPickerDialog::clear()
{
    // Also drops ticks on countries that the current search hides.
    m_selected.clear();
    refresh();
}

void CountryPickerDialog::setQuery(const QString &query)
{
    m_query = query;
    refresh();
}

void CountryPickerDialog::refresh()
{
    QList<TickRow> rows;
    for (const Entry &entry : entriesFor(m_query)) {
        TickRow row;
        if (entry.heading) {
            row.kind = TickRow::Kind::heading;
            row.text = translate(entry.value);
            row.height = 42;
        } else {
            row.key = entry.value;
            row.leading = countryFlag(entry.value);
            row.text = countryDisplayName(entry.value);
            // Ticks are looked up in m_selected each time, so they survive a search that hides and
            // later shows the country again.
            row.ticked = m_selected.contains(entry.value);
            row.striped = entry.striped;
            row.height = 36;
        }
        rows.append(row);
    }
    m_list->tickModel()->setRows(rows);

    for (int i = 0; i < groups().size(); ++i) {
        m_groupChips.at(i)->setSelected(isGroupSelected(groups().at(i)));
    }
    // An empty function is how a chip is disabled: select all has nothing to do when all are
    // ticked, and clear nothing when none is.
    m_selectAllChip->setOnPressed(allSelected() ? std::function<void()>() : [this] { selectAll(); });
    m_clearChip->setOnPressed(m_selected.isEmpty() ? std::function<void()>() : [this] { clear(); });
    m_count->setText(formatCount(m_selected.size()) + QLatin1Char(' ') +
                     translate(QStringLiteral("dialog_countries_selected")));
    // The hint appears from the eleventh country on; ten do not show it.
    m_manyHint->setVisible(m_selected.size() > 10);
    m_done->setOnPressed(m_selected.isEmpty() ? std::function<void()>() : [this] { done(); });
    // Showing or hiding the hint changes the height the content needs, so the dialog is laid out
    // again.
    relayout();
}

void CountryPickerDialog::done()
{
    if (!m_selected.isEmpty()) {
        closeWith(QVariant::fromValue(m_selected));
    }
}

void CountryPickerDialog::closeButton()
{
    // With nothing ticked the dialog is dismissed instead, so closeWith() is not given an empty
    // list here or in done().
    if (m_selected.isEmpty()) {
        dismiss();
    } else {
        closeWith(QVariant::fromValue(m_selected));
    }
}

QuickChip::QuickChip(const QString &label, QWidget *parent) : QWidget(parent), m_label(label)
{
    setFont(pieces::font(12));
}

void QuickChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void QuickChip::setOnPressed(std::function<void()> onPressed)
{
    // An empty function disables the chip: arrow cursor, muted text, no hover fill and no reaction
    // to a click.
    m_onPressed = std::move(onPressed);
    setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize QuickChip::sizeHint() const
{
    // Measured in bold, the font of a selected chip, so selecting it does not change its width or
    // move its neighbours. The 24 leaves 12 pixels on each side.
    QFont f = pieces::font(12, QFont::Bold);
    return QSize(QFontMetrics(f).horizontalAdvance(m_label) + 24, 28);
}

void QuickChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, so the one pixel outline falls on whole pixels and is not
    // cut off. At a height of 28 the shape is 27 high with a corner radius of 13.5, a full pill.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = dialog_look::stripe();
    QColor edge = dialog_look::border();
    QColor text = dialog_look::textPrimary();
    if (m_selected) {
        fill = dialog_look::accent();
        fill.setAlpha(38);
        edge = dialog_look::accent();
        text = dialog_look::accent();
    } else if (m_hover && m_onPressed) {
        fill = dialog_look::accent();
        fill.setAlpha(18);
    }
    // Checked after the selected state, so a chip without an action has muted text even when
    // selected.
    if (!m_onPressed) {
        text = dialog_look::textDisabled();
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(pieces::font(12, m_selected ? QFont::Bold : QFont::Medium));
    p.setPen(text);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

void QuickChip::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void QuickChip::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void QuickChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the chip, so the user can drag off it to cancel a press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed) {
        // Runs a copy, because the action can lead to refresh(), which calls setOnPressed() on
        // this same chip; without the copy the function would be replaced while it is still
        // running.
        auto action = m_onPressed;
        action();
    }
}
