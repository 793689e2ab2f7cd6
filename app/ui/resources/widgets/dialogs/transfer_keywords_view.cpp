/*
 * Builds the transfer form and keeps it in step with a small set of state: the source country, its
 * keywords, those the target already has and the current selection. Choosing a source loads both
 * keyword lists, and each change of selection edits the state first and then calls refresh, which
 * redraws everything from it. Pressing the transfer button closes the dialog with the selected
 * keywords.
 */
#include "resources/widgets/dialogs/transfer_keywords_view.h"

#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/dialogs/transfer_keywords_dialog.h"
#include "resources/widgets/dialogs/wrap_layout.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

// Widgets are created top to bottom, and refresh runs last because it dereferences the drop-down,
// the list, the labels and the footer button.
TransferKeywordsView::TransferKeywordsView(TransferKeywordsDialog *dialog, Application application,
                                           QString targetCountry)
    : QWidget(dialog->card()), m_dialog(dialog), m_application(std::move(application)),
      m_target(std::move(targetCountry))
{
    setObjectName(QStringLiteral("TransferKeywordsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(dialog->makeTitleLine(translate(QStringLiteral("dialog_transfer_keywords"))));

    // The source line: "from", the drop-down of the other countries, and the target at the trailing end.
    auto *sourceLine = new QHBoxLayout;
    sourceLine->setSpacing(10);
    auto *from = dialog_look::label(translate(QStringLiteral("dialog_transfer_from")), 13, QFont::Medium,
                                    &dialog_look::textSecondary, this);
    sourceLine->addWidget(from);
    // Each option pairs the country code, handed back on choice, with the flag and short name that
    // are displayed.
    QList<GlassOption> sources;
    for (const QString &country : otherCountries()) {
        sources.append({country, countryFlag(country) + QLatin1Char(' ') + countryShortName(country)});
    }
    m_sources = new LiquidGlassDropdown(translate(QStringLiteral("dialog_transfer_select_region")), sources, QVariant(),
                                        [this](const QVariant &country) { chooseSource(country.toString()); }, this);
    m_sources->setObjectName(QStringLiteral("source"));
    // The drop-down and the plain prompt exclude each other: an application whose only country is
    // the target leaves no options, so the prompt takes the drop-down's place.
    m_sources->setVisible(!sources.isEmpty());
    sourceLine->addWidget(m_sources);
    m_prompt = dialog_look::label(translate(QStringLiteral("dialog_transfer_select_region")), 13, QFont::Normal,
                                  &dialog_look::textMuted, this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setVisible(sources.isEmpty());
    sourceLine->addWidget(m_prompt);
    sourceLine->addStretch(1);
    // The target sits at the trailing end, which is on the left in a right-to-left layout, so the
    // arrow has to turn with it.
    const QString arrow = layoutDirection() == Qt::RightToLeft ? QStringLiteral("←") : QStringLiteral("→");
    auto *target = dialog_look::label(arrow + QStringLiteral("  ") + countryFlag(m_target) + QLatin1Char(' ') +
                                          countryShortName(m_target),
                                      13, QFont::Medium, &dialog_look::textMuted, this);
    target->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    sourceLine->addWidget(target);
    layout->addLayout(sourceLine);

    m_selectionLine = new QWidget(this);
    auto *selection = new QHBoxLayout(m_selectionLine);
    selection->setContentsMargins(0, 0, 0, 0);
    selection->setSpacing(14);
    auto *all = dialog_look::link(translate(QStringLiteral("dialog_select_all")), [this] { selectAll(); }, this);
    all->setObjectName(QStringLiteral("selectAll"));
    auto *none = dialog_look::link(translate(QStringLiteral("dialog_deselect_all")), [this] { deselectAll(); }, this);
    none->setObjectName(QStringLiteral("deselectAll"));
    selection->addWidget(all);
    selection->addWidget(none);
    selection->addStretch(1);
    m_count = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, m_selectionLine);
    m_count->setObjectName(QStringLiteral("selectedCount"));
    selection->addWidget(m_count);
    layout->addWidget(m_selectionLine);

    // Page 0 is the message and page 1 the keyword list. refresh selects them by index, so the
    // order of the two addWidget calls matters.
    m_body = new QStackedWidget(this);
    m_bodyText = dialog_look::label(QString(), 13, QFont::Normal, &dialog_look::textMuted, m_body);
    m_bodyText->setObjectName(QStringLiteral("bodyText"));
    m_bodyText->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_bodyText);
    m_list = new TickListView(m_body);
    m_list->setObjectName(QStringLiteral("keywords"));
    // The key is looked up at the moment of the click, because refresh replaces the rows and an
    // index is only good for the current ones.
    connect(m_list, &TickListView::rowClicked, this,
            [this](int index) { toggle(m_list->tickModel()->row(index).key); });
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    // The footer hands the button back through the pointer to m_transfer, so this has to come
    // before refresh.
    layout->addLayout(dialog->makeActionFooter(this, QStringLiteral("transfer"), &m_transfer));
    refresh();
}

// Keeps the application's own country order and leaves out the target, since copying a country to
// itself would add nothing.
QStringList TransferKeywordsView::otherCountries() const
{
    QStringList others;
    for (const QString &country : m_application.countries()) {
        if (country != m_target) {
            others.append(country);
        }
    }
    return others;
}

// Even the current country is loaded afresh, which also drops the selection.
void TransferKeywordsView::chooseSource(const QString &country)
{
    m_source = country;
    loadKeywords();
}

// Reads both countries again and starts with nothing selected. Without a source it leaves the
// state and the widgets as they are.
void TransferKeywordsView::loadKeywords()
{
    if (!m_source) {
        return;
    }
    // The lookup is an optional function. When none is set both lists are empty, and the body
    // shows the "no keywords" message.
    const auto keywords = DialogServices::current().keywordsForApplication;
    QStringList source = keywords ? keywords(m_application.id(), *m_source) : QStringList();
    const QStringList target = keywords ? keywords(m_application.id(), m_target) : QStringList();
    // Only the source is displayed, so only it is sorted; the target list becomes a set for
    // membership tests.
    std::sort(source.begin(), source.end());
    m_keywords = source;
    m_existing = QSet<QString>(target.begin(), target.end());
    // The old selection belongs to the previous source and could name keywords the new one doesn't
    // have.
    m_selected.clear();
    refresh();
}

void TransferKeywordsView::toggle(const QString &keyword)
{
    // The flag tells the helper whether the target already has this keyword.
    ticks::toggle(m_selected, keyword, m_existing.contains(keyword));
    refresh();
}

void TransferKeywordsView::selectAll()
{
    // The predicate singles out the keywords the target already has, the same distinction that
    // toggle makes for one row.
    ticks::tickAll(m_selected, m_keywords, [this](const QString &keyword) { return m_existing.contains(keyword); });
    refresh();
}

void TransferKeywordsView::deselectAll()
{
    m_selected.clear();
    refresh();
}

// Rebuilds the visible state from the members alone, so it can be called after any change and in
// any number.
void TransferKeywordsView::refresh()
{
    m_sources->setValue(m_source ? QVariant(*m_source) : QVariant());
    m_sources->setLabel(m_source ? countryFlag(*m_source) + QLatin1Char(' ') + countryShortName(*m_source)
                                 : translate(QStringLiteral("dialog_transfer_select_region")));
    const QList<TickRow> rows = ticks::keywordRows(m_keywords, m_existing, m_selected);
    // Only rows marked with a box count as selectable. With five keywords of which two carry
    // another mark, the total is 3, and one selected keyword reads "1 / 3".
    const int selectable = int(std::count_if(rows.cbegin(), rows.cend(), [](const TickRow &row) { return row.mark == TickRow::Mark::box; }));
    m_list->tickModel()->setRows(rows);
    m_selectionLine->setVisible(selectable > 0);
    m_count->setText(formatCount(m_selected.size()) + QStringLiteral(" / ") + formatCount(selectable));
    // The source is tested before the keywords, because the keyword list is empty in both cases
    // and the messages differ.
    if (!m_source) {
        m_bodyText->setText(translate(QStringLiteral("dialog_transfer_select_region")));
        m_body->setCurrentIndex(0);
    } else if (m_keywords.isEmpty()) {
        m_bodyText->setText(translate(QStringLiteral("dialog_no_keywords")));
        m_body->setCurrentIndex(0);
    } else {
        m_body->setCurrentIndex(1);
    }
    m_transfer->setLabel(translate(QStringLiteral("dialog_transfer_button"))
                             .replace(QStringLiteral("{count}"), formatCount(m_selected.size())));
    // An empty handler is set while nothing is selected, so this button can't close the dialog
    // with an empty list. Otherwise the handler reads m_selected when pressed, not when it was
    // set.
    if (m_selected.isEmpty()) {
        m_transfer->setOnPressed({});
    } else {
        m_transfer->setOnPressed([this] { m_dialog->closeWith(QVariant::fromValue(m_selected)); });
    }
    m_transfer->setIcon(KitIcon::swap);
}
