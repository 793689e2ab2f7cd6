/*
 * Lets the user search a store and pick one app, with AppPickerSearch holding the query state, the
 * hits and the selection. The widgets keep no state of their own: typing and row clicks go to the
 * search, and its changed signal runs one refresh that redraws them from it. A confirmed hit
 * leaves through closeWith() as a QVariant and reaches the caller awaiting show().
 */
#include "resources/widgets/dialogs/app_picker_dialog.h"

#include "resources/widgets/dialogs/app_picker_search.h"
#include "resources/widgets/dialogs/platform_store_label.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/spinner.h"
#include "system/extensions/build_context_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

QCoro::Task<std::optional<AppSearchResult>> AppPickerDialog::show(QWidget *context, QString country,
                                                                   StorePlatform platform, double anchorX)
{
    return showBlurDialog<AppSearchResult>(
        [=](DialogScope scope) { return new AppPickerDialog(country, platform, anchorX, scope); }, context);
}

// The search is created before the widgets because the connections and the first refresh below use
// it. It is a child of the dialog, so QObject deletes it after this class's own destructor has
// run.
AppPickerDialog::AppPickerDialog(QString country, StorePlatform platform, double anchorX, DialogScope scope,
                                 QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 40, 480}, parent),
      m_search(new AppPickerSearch(country, platform, this))
{
    setObjectName(QStringLiteral("AppPickerDialog"));
    QVBoxLayout *layout = body();
    auto *label = new PlatformStoreLabel(platform, 12, card());
    layout->addWidget(makeTitleLine(translate(QStringLiteral("dialog_search_app")), nullptr, {}, label));

    LiquidGlassSearchBar::Config config;
    config.hintText = translate(platform == StorePlatform::android ? QStringLiteral("dialog_search_app_hint_android")
                                                                   : QStringLiteral("dialog_search_app_hint"));
    config.onChanged = [this](const QString &text) { m_search->onSearchChanged(text); };
    config.expand = true;
    auto *field = new LiquidGlassSearchBar(config, card());
    field->setObjectName(QStringLiteral("search"));
    layout->addWidget(field);

    auto *error = dialog_look::label(QString(), 12, QFont::Normal, &dialog_look::red, card());
    error->setObjectName(QStringLiteral("error"));
    error->setWordWrap(true);
    error->hide();
    layout->addWidget(error);

    auto *empty = dialog_look::label(translate(QStringLiteral("dialog_no_apps_found")), 13, QFont::Normal,
                                     &dialog_look::textMuted, card());
    empty->setObjectName(QStringLiteral("noApps"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(60);
    empty->hide();
    layout->addWidget(empty);

    auto *list = new TickListView(card());
    list->setObjectName(QStringLiteral("hits"));
    list->hide();
    layout->addWidget(list);
    // A click in the list leaves the keys with the search (the dialog frame keeps the focus where
    // it was): Enter confirms the hit just ticked and typing goes on refining the query.
    connect(list, &TickListView::rowClicked, m_search, &AppPickerSearch::select);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    // The button starts without an action; refresh gives it one while a hit is selected.
    auto *done = new LiquidGlassPillButton(translate(QStringLiteral("chart_done")), {}, dialog_look::accent(), false,
                                           card());
    done->setObjectName(QStringLiteral("done"));
    footer->addWidget(done);
    layout->addLayout(footer);

    // Rebuilds the whole view from the search on each change. The widget pointers are copied into
    // the lambda, since it outlives the constructor's local variables.
    auto refresh = [this, field, error, empty, list, done] {
        field->setLoading(m_search->isLoading());
        error->setVisible(m_search->error().has_value());
        error->setText(m_search->error().value_or(QString()));
        QList<TickRow> rows;
        const int selected = m_search->selectedIndex();
        for (int i = 0; i < m_search->results().size(); ++i) {
            const AppSearchResult &hit = m_search->results().at(i);
            TickRow row;
            row.key = hit.trackId;
            row.text = hit.trackName;
            row.subtext = hit.artistName;
            row.mark = TickRow::Mark::radio;
            // Comparing with the single selected index ticks at most one row: with index 2 of five
            // hits, only the third is ticked.
            row.ticked = i == selected;
            row.showIcon = true;
            row.iconUrl = hit.iconUrl;
            row.platform = hit.platform;
            row.iconSize = 36;
            row.striped = (i % 2) == 1;
            row.height = 52;
            rows.append(row);
        }
        list->tickModel()->setRows(rows);
        list->setVisible(!rows.isEmpty());
        list->setFixedHeight(list->contentHeight(420));
        // An empty list alone is not enough: the text stays hidden before a search has found
        // nothing, during loading and beside an error.
        empty->setVisible(rows.isEmpty() && m_search->foundNothing() && !m_search->isLoading() &&
                          !m_search->error());
        if (m_search->selected()) {
            done->setOnPressed([this] { confirm(); });
        } else {
            done->setOnPressed({});
        }
        // Runs last because the visibility, texts and list height set above change the space the
        // content needs.
        relayout();
    };
    connect(m_search, &AppPickerSearch::changed, this, refresh);
    // Enter in the search confirms the selected app, as the done button does.
    connect(field->editor(), &QLineEdit::returnPressed, this, &AppPickerDialog::confirm);
    if (scope.layer()) {
        // With the search as context object, Qt drops this connection when the search is
        // destroyed, so a layer that finishes later cannot reach a deleted search.
        connect(scope.layer(), &BlurDialogLayer::finished, m_search, [this] { m_search->setClosed(); });
    }
    // The zero timer sets the focus once control is back in the event loop, after construction has
    // ended. If the field is destroyed first, the call is dropped.
    QTimer::singleShot(0, field, [field] {
        if (field->editor()) {
            field->editor()->setFocus();
        }
    });
    // Brings the widgets in line with the search's initial state, before any changed signal
    // arrives.
    refresh();
}

// Also covers a dialog built without a layer, where no finished signal exists. The search is still
// alive here, and setClosed() can run a second time after the layer's call.
AppPickerDialog::~AppPickerDialog() { m_search->setClosed(); }

void AppPickerDialog::confirm()
{
    // Enter reaches this even with nothing selected, so the check keeps the dialog open in that
    // case. The hit is copied into the QVariant and does not depend on the search afterwards.
    if (auto hit = m_search->selected()) {
        closeWith(QVariant::fromValue(*hit));
    }
}

