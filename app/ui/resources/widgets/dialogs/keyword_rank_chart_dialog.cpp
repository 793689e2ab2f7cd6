/*
 * Opens a dialog that is only a frame around a RankChartView, which gets the whole body and all
 * the arguments, and waits until it has closed.
 */
#include "resources/widgets/dialogs/keyword_rank_chart_dialog.h"

#include "resources/widgets/dialogs/rank_chart_view.h"

#include <QVBoxLayout>

QCoro::Task<void> KeywordRankChartDialog::show(QWidget *context, QString applicationId, QString keyword,
                                               QString country, QString applicationName, double anchorX)
{
    auto shown = showBlurDialog<bool>(
        [=](DialogScope scope) {
            // The factory holds its own copies of the arguments, captured by value; anchorX places
            // the frame and also goes to the view.
            return new KeywordRankChartDialog(applicationId, keyword, country, applicationName, anchorX, scope);
        },
        context);
    // Awaited only for the closing; the bool result is dropped.
    co_await std::move(shown);
}

KeywordRankChartDialog::KeywordRankChartDialog(QString applicationId, QString keyword, QString country,
                                               QString applicationName, double anchorX, DialogScope scope,
                                               QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 16, 0}, parent), m_view(nullptr)
{
    setObjectName(QStringLiteral("KeywordRankChartDialog"));
    m_view = new RankChartView(this, applicationId, keyword, country, applicationName, anchorX);
    body()->addWidget(m_view, 1);
}

KeywordRankChartDialog::~KeywordRankChartDialog() = default;
