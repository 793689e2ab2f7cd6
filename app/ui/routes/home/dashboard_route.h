#pragma once

#include "data/application.h"
#include "data/dashboard_mover.h"
#include "data/keyword_rank_display_row.h"
#include "data/onboarding_checklist.h"
#include "resources/widgets/pieces/skeletons.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class DashboardBloc;
class LiquidGlassPillSelector;
class MainBloc;
class MetricCard;
class MiniKeywordTable;
class OnboardingChecklistCard;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;

// A row of metric cards side by side, equal widths, 12 apart.
class DashboardMetricRow : public QWidget {
    Q_OBJECT
public:
    struct Card {
        QString label;
        QString value;
        QColor color; // invalid: the primary text colour
    };
    explicit DashboardMetricRow(QWidget *parent = nullptr);
    void setCards(QList<Card> cards);
    const QList<Card> &cards() const { return m_cards; }
    const QList<MetricCard *> &metricCards() const { return m_widgets; }

private:
    QList<Card> m_cards;
    QList<MetricCard *> m_widgets;
    QHBoxLayout *m_row;
};

// The six rank buckets of a distribution map ("r1".."r5" together, then "r6_10" ... "r100_plus").
QList<DashboardMetricRow::Card> rankDistributionCards(const QMap<QString, int> &distribution);

// The keyword rows of the dashboard's movers: keyword, rank, change and country; nothing else.
QList<KeywordRankDisplayRow> moverRows(const QList<DashboardMover> &movers);

// The placeholder of a mover table while the figures load: a title bar over an outlined box with
// a header strip and 15 rows of shimmering bars.
class SkeletonDashboardTable : public SkeletonWidget {
    Q_OBJECT
public:
    static constexpr int kRowCount = 15;
    explicit SkeletonDashboardTable(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Every bar of the placeholder, laid out in a box of the given width.
    static QList<skeleton::Shape> shapes(double width, Qt::LayoutDirection direction);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The home screen of the content area: the active team's figures, the changes of the chosen
// period with its movers, and the first-steps card. The view follows the dashboard machine's
// last state: error (with retry), loading (placeholders), else the figures.
class DashboardRoute : public QWidget {
    Q_OBJECT
public:
    // Opens the connect-AI dialog; true when the user connected.
    using ConnectAiOpener = std::function<QCoro::Task<bool>(QWidget *context, double offset)>;

    DashboardRoute(MainBloc *mainBloc, ConnectAiOpener connectAi, QWidget *parent = nullptr);
    ~DashboardRoute() override;

    // The applications the content area passes (filtered by the sidebar search).
    void setApplications(const QList<Application> &applications);

    enum class View { error, loading, body };
    View currentView() const { return m_view; }
    OnboardingChecklistCard *checklistCard() const { return m_checklist; }

    // The action of a first step: the dashboard machine's choice, sent to the main window's
    // machine or opening the connect-AI dialog.
    QCoro::Task<void> onChecklistAction(OnboardingStep step);

private:
    void onState();
    void fillBody();
    QWidget *buildBody();
    QWidget *buildSkeleton();
    QWidget *buildError();
    QWidget *buildChangesSkeleton();

    QPointer<MainBloc> m_main;
    QPointer<DashboardBloc> m_bloc;
    ConnectAiOpener m_connectAi;
    qsizetype m_applicationCount = -1;
    View m_view = View::body;
    QStackedLayout *m_stack;
    QWidget *m_errorView;
    QLabel *m_errorMessage;
    QWidget *m_skeletonView;
    QScrollArea *m_bodyView;
    QWidget *m_checklistBox;
    OnboardingChecklistCard *m_checklist;
    DashboardMetricRow *m_teamRow;
    DashboardMetricRow *m_rankingRow;
    DashboardMetricRow *m_distributionRow;
    QWidget *m_changesPlaceholder;
    QWidget *m_changes;
    LiquidGlassPillSelector *m_period;
    DashboardMetricRow *m_changesRow;
    QWidget *m_moversRow;
    MiniKeywordTable *m_topMovers;
    MiniKeywordTable *m_drops;
};
