/*
 * Lists a competitor's keywords with tick boxes and imports the chosen or all untracked ones
 * through a callback. The view loads and filters its rows once, in its constructor; after that a
 * click changes m_selected and refresh() rebuilds rows, counts, labels and button handlers from
 * the members. An import switches the import buttons off, awaits the callback and then dismisses
 * the dialog. Discovery opens a further dialog that feeds its finds to the same callback. The
 * dialog class itself is only the frame that holds the view.
 */
#include "resources/widgets/dialogs/competitor_keywords_dialog.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// The rows and actions of the competitor keywords dialog.
class CompetitorKeywordsView : public QWidget {
public:
    CompetitorKeywordsView(CompetitorKeywordsDialog *dialog, QString competitorAppId, QString competitorName,
                           QString competitorIconUrl, QString applicationId, std::optional<QString> country,
                           QStringList trackedKeywords, CompetitorKeywordsDialog::ImportCallback onImport,
                           StorePlatform platform)
        : QWidget(dialog->card()), m_dialog(dialog), m_competitorAppId(std::move(competitorAppId)),
          m_competitorName(std::move(competitorName)), m_competitorIconUrl(std::move(competitorIconUrl)),
          m_country(std::move(country)), m_tracked(std::move(trackedKeywords)), m_onImport(std::move(onImport)),
          m_platform(platform)
    {
        setObjectName(QStringLiteral("CompetitorKeywordsView"));
        // The service is a function that may be unset; the list is then empty and the dialog shows
        // its empty text.
        const auto forCompetitor = DialogServices::current().keywordsForCompetitor;
        const QList<CompetitorKeyword> all =
            forCompetitor ? forCompetitor(applicationId, m_competitorAppId) : QList<CompetitorKeyword>();
        for (const CompetitorKeyword &keyword : all) {
            // Without a country, rows of all countries are kept, so one keyword can fill several
            // rows. With "de" set, only rows whose country() is "de" remain.
            if (!m_country || keyword.country() == *m_country) {
                m_keywords.append(keyword);
            }
        }

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        auto *icon = new AppIcon(m_competitorIconUrl, 36, this);
        icon->setPlatform(m_platform);
        header->addWidget(icon);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *name = dialog_look::label(m_competitorName, 16, QFont::Bold, &dialog_look::textPrimary, this);
        name->setObjectName(QStringLiteral("dialogTitle"));
        titles->addWidget(name);
        // Counts the rows left after the country filter, tracked ones included. It is set once,
        // which holds because m_keywords does not change after construction.
        titles->addWidget(dialog_look::label(formatCount(m_keywords.size()) + QLatin1Char(' ') +
                                                 translate(QStringLiteral("competitor_keywords_found")),
                                             12, QFont::Normal, &dialog_look::textMuted, this));
        header->addLayout(titles, 1);
        auto *discover = new LiquidGlassPillButton(translate(QStringLiteral("discover")), [this] { openDiscovery(); },
                                                   dialog_look::accent(), false, this);
        discover->setObjectName(QStringLiteral("discover"));
        discover->setIcon(KitIcon::searchList);
        header->addWidget(discover);
        auto *close = new DialogCloseButton([this] { m_dialog->dismiss(); }, this);
        close->setObjectName(QStringLiteral("closeButton"));
        header->addWidget(close);
        layout->addLayout(header);

        m_list = new TickListView(this);
        m_list->setObjectName(QStringLiteral("keywords"));
        // A row's index is also its index in m_keywords, because refresh() adds one row per
        // keyword in the same order. Sorting or filtering the rows alone would make clicks toggle
        // the wrong keyword.
        connect(m_list, &TickListView::rowClicked, this, [this](int index) {
            toggle(m_keywords.at(index).keyword());
        });
        layout->addWidget(m_list);
        m_empty = dialog_look::label(translate(QStringLiteral("competitor_keywords_no_keywords")), 13, QFont::Normal,
                                     &dialog_look::textMuted, this);
        m_empty->setObjectName(QStringLiteral("empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setMinimumHeight(100);
        layout->addWidget(m_empty);

        auto *footer = new QHBoxLayout;
        footer->setSpacing(8);
        m_selectedLabel = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, this);
        m_selectedLabel->setObjectName(QStringLiteral("selectedCount"));
        footer->addWidget(m_selectedLabel);
        footer->addStretch(1);
        // Both import buttons start without label or action; refresh() supplies them, as they
        // depend on the selection and on a running import.
        m_importSelected = new LiquidGlassPillButton(QString(), {}, dialog_look::textSecondary(), false, this);
        m_importSelected->setObjectName(QStringLiteral("importSelected"));
        footer->addWidget(m_importSelected);
        m_importAll = new LiquidGlassPillButton(QString(), {}, dialog_look::accent(), false, this);
        m_importAll->setObjectName(QStringLiteral("importAll"));
        footer->addWidget(m_importAll);
        layout->addLayout(footer);
        // Has to come last: refresh() uses the list, the empty text, the count label and both
        // buttons.
        refresh();
    }

    // An exact, case-sensitive comparison, so "Photo" does not count as tracked when only "photo"
    // is.
    bool isTracked(const QString &keyword) const { return m_tracked.contains(keyword); }

    // The untracked keywords in row order, whether ticked or not; this is what the import-all
    // button sends.
    QStringList newKeywords() const
    {
        QStringList keywords;
        for (const CompetitorKeyword &row : m_keywords) {
            if (!isTracked(row.keyword())) {
                keywords.append(row.keyword());
            }
        }
        return keywords;
    }

    // Tracked keywords are filtered out here too, so the import and its count do not depend on
    // what m_selected holds.
    QStringList selectedNew() const
    {
        QStringList keywords;
        for (const QString &keyword : m_selected) {
            if (!isTracked(keyword)) {
                keywords.append(keyword);
            }
        }
        return keywords;
    }

    void toggle(const QString &keyword)
    {
        // The last argument tells the helper whether the keyword is tracked, the same test that
        // gives its row the locked mark.
        ticks::toggle(m_selected, keyword, isTracked(keyword));
        refresh();
    }

    QCoro::Task<void> import(QStringList keywords)
    {
        // Set before the callback is called, so that refresh() has taken both buttons' actions
        // away and a second press cannot start another import during the wait.
        m_importing = true;
        refresh();
        QPointer<CompetitorKeywordsView> self(this);
        auto importing = m_onImport(keywords);
        co_await std::move(importing);
        // The close button keeps working during an import, so by now the view or the dialog may be
        // gone, or the dialog already closed. Only one that is still open is dismissed.
        if (self && self->m_dialog && self->m_dialog->isOpen()) {
            self->m_dialog->dismiss();
        }
    }

    void openDiscovery()
    {
        KeywordDiscoveryDialog::Arguments arguments;
        // Discovery needs a definite country. Without one the search runs for "us", and the
        // tracked keywords are entered under "us" as well.
        const QString country = m_country.value_or(QStringLiteral("us"));
        arguments.storeAppId = m_competitorAppId;
        arguments.appName = m_competitorName;
        arguments.iconUrl = m_competitorIconUrl;
        arguments.countries = {country};
        arguments.existingKeywords.insert(country, m_tracked);
        // The callback is copied instead of reached through this view, because the discovery
        // dialog may call it after the view is gone.
        const auto onImport = m_onImport;
        arguments.onImport = [onImport](QList<DiscoveredKeyword> found) -> QCoro::Task<void> {
            // The import callback takes plain texts, so only the keyword of each find is passed
            // on. With no callback set, the task finishes without importing.
            QStringList keywords;
            for (const DiscoveredKeyword &keyword : found) {
                keywords.append(keyword.keyword);
            }
            if (onImport) {
                auto importing = onImport(keywords);
                co_await std::move(importing);
            }
        };
        arguments.anchorX = 220;
        arguments.platform = m_platform;
        spawnDetached(KeywordDiscoveryDialog::show(this, arguments, true));
    }

private:
    // Rebuilds everything that depends on the state. With rows a, b and c, where b is tracked and
    // a is ticked, b gets the locked mark, the selected count is 1 and import-all offers 2.
    void refresh()
    {
        QList<TickRow> rows;
        for (int i = 0; i < m_keywords.size(); ++i) {
            const CompetitorKeyword &keyword = m_keywords.at(i);
            const bool tracked = isTracked(keyword.keyword());
            TickRow row;
            row.key = keyword.keyword();
            row.text = keyword.keyword();
            row.mark = tracked ? TickRow::Mark::locked : TickRow::Mark::box;
            row.ticked = m_selected.contains(keyword.keyword());
            // The first rank is the competitor's and the second is the keyword's own rank(). Both
            // have the same width, so they line up as columns from row to row.
            row.badges = {{TickBadge::Kind::rank, keyword.competitorPosition(), {}, 72},
                          {TickBadge::Kind::rank, keyword.rank(), {}, 72},
                          {TickBadge::Kind::country, 0, keyword.country(), int(pieces::kCountryBadgeWidth)}};
            row.tintTicked = true;
            row.striped = (i % 2) == 1;
            row.height = 38;
            rows.append(row);
        }
        m_list->tickModel()->setRows(rows);
        // Exactly one of the list and the empty text is visible.
        m_list->setVisible(!rows.isEmpty());
        m_list->setFixedHeight(m_list->contentHeight(380));
        m_empty->setVisible(rows.isEmpty());
        const QStringList chosen = selectedNew();
        // Goes through a set so that a keyword counts once, even if it were in the selection
        // twice.
        const int selected = int(QSet<QString>(chosen.begin(), chosen.end()).size());
        m_selectedLabel->setVisible(selected > 0);
        m_selectedLabel->setText(formatCount(selected) + QLatin1Char(' ') +
                                 translate(QStringLiteral("competitor_keywords_selected")));
        m_importSelected->setVisible(selected > 0);
        // The translated text carries a {count} placeholder, filled in after translation so that
        // each language can place the number where it needs it.
        m_importSelected->setLabel(translate(QStringLiteral("competitor_keywords_import_selected"))
                                       .replace(QStringLiteral("{count}"), formatCount(selected)));
        const QStringList all = newKeywords();
        // The button disappears once there is nothing untracked to import.
        m_importAll->setVisible(!all.isEmpty());
        m_importAll->setLabel(translate(QStringLiteral("competitor_keywords_import_all"))
                                  .replace(QStringLiteral("{count}"), formatCount(all.size())));
        if (m_importing) {
            m_importSelected->setOnPressed({});
            m_importAll->setOnPressed({});
        } else {
            // The keywords are gathered when the button is pressed, not when the handler is set.
            m_importSelected->setOnPressed([this] { spawnDetached(import(selectedNew())); });
            m_importAll->setOnPressed([this] { spawnDetached(import(newKeywords())); });
        }
        m_importAll->setIcon(KitIcon::plus);
        if (m_dialog) {
            // The list height and the visible widgets may have changed, so the frame has to be
            // laid out again.
            m_dialog->relayout();
        }
    }

    QPointer<CompetitorKeywordsDialog> m_dialog;
    QString m_competitorAppId;
    QString m_competitorName;
    QString m_competitorIconUrl;
    // Unset means no country filter.
    std::optional<QString> m_country;
    QStringList m_tracked;
    CompetitorKeywordsDialog::ImportCallback m_onImport;
    StorePlatform m_platform;
    QList<CompetitorKeyword> m_keywords;
    // Holds keyword texts, not row numbers, so rows with the same keyword in different countries
    // are ticked together.
    QStringList m_selected;
    bool m_importing = false;
    TickListView *m_list;
    QLabel *m_empty;
    QLabel *m_selectedLabel;
    LiquidGlassPillButton *m_importSelected;
    LiquidGlassPillButton *m_importAll;
};

QCoro::Task<void> CompetitorKeywordsDialog::show(QWidget *context, QString competitorAppId, QString competitorName,
                                                 QString competitorIconUrl, QString applicationId,
                                                 std::optional<QString> country, QStringList trackedKeywords,
                                                 ImportCallback onImport, StorePlatform platform)
{
    // The factory copies its arguments, so it does not refer to variables of this function. The
    // dialog's bool result is not used; the caller only learns that it has closed.
    auto shown = showBlurDialog<bool>(
        [=](DialogScope scope) {
            return new CompetitorKeywordsDialog(competitorAppId, competitorName, competitorIconUrl, applicationId,
                                                country, trackedKeywords, onImport, platform, scope);
        },
        context);
    co_await std::move(shown);
}

CompetitorKeywordsDialog::CompetitorKeywordsDialog(QString competitorAppId, QString competitorName,
                                                   QString competitorIconUrl, QString applicationId,
                                                   std::optional<QString> country, QStringList trackedKeywords,
                                                   ImportCallback onImport, StorePlatform platform, DialogScope scope,
                                                   QWidget *parent)
    : DialogFrame(scope, Placement{0, 16, 560}, parent), m_view(nullptr)
{
    setObjectName(QStringLiteral("CompetitorKeywordsDialog"));
    // The view's constructor already uses card() and relayout() of this dialog, before m_view is
    // set. That works because the DialogFrame base is complete by then, but view() still returns
    // null during that time.
    m_view = new CompetitorKeywordsView(this, competitorAppId, competitorName, competitorIconUrl, applicationId,
                                        country, trackedKeywords, onImport, platform);
    body()->addWidget(m_view);
}

CompetitorKeywordsDialog::~CompetitorKeywordsDialog() = default;
