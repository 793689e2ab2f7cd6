#pragma once

#include "data/application.h"
#include "data/dashboard_mover.h"
#include "data/onboarding_checklist.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class DashboardBloc;
class MainBloc;
class OnboardingChecklistCard;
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
    QSize sizeHint() const override { return QSize(400, 74); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Card> m_cards;
};

// The six rank buckets of a distribution map ("r1".."r5" together, then "r6_10" ... "r100_plus").
QList<DashboardMetricRow::Card> rankDistributionCards(const QMap<QString, int> &distribution);

// A compact table of keyword movers: the application's icon, the keyword, the flag and the
// application's name, the rank and its change.
class DashboardMoverTable : public QWidget {
    Q_OBJECT
public:
    explicit DashboardMoverTable(QWidget *parent = nullptr);
    void setMovers(const QString &title, const QList<DashboardMover> &movers);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QList<DashboardMover> m_movers;
};

// The home screen of the content area: the active team's figures, the changes of the chosen
// period with its movers, and the first-steps card. The view follows the dashboard machine's
// last state: error (with retry), loading (placeholders), else the figures.
class DashboardRoute : public QWidget {
    Q_OBJECT
public:
    // Opens the connect-AI dialog; true when the user connected.
    using ConnectAiOpener = std::function<QCoro::Task<bool>(QWidget *context, double offset)>;

    DashboardRoute(MainBloc *mainBloc, QWidget *parent = nullptr);
    ~DashboardRoute() override;

    // The applications the content area passes (filtered by the sidebar search).
    void setApplications(const QList<Application> &applications);
    void setConnectAiOpener(ConnectAiOpener opener) { m_connectAi = std::move(opener); }

    enum class View { error, loading, body };
    View currentView() const { return m_view; }
    OnboardingChecklistCard *checklistCard() const { return m_checklist; }

    // The action of a first step (sends MainBloc events or opens the connect-AI dialog).
    QCoro::Task<void> onChecklistAction(OnboardingStep step);

private:
    void onState();
    void fillBody();
    QWidget *buildBody();
    QWidget *buildSkeleton();
    QWidget *buildError();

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
    OnboardingChecklistCard *m_checklist;
    DashboardMetricRow *m_teamRow;
    DashboardMetricRow *m_rankingRow;
    DashboardMetricRow *m_distributionRow;
    QWidget *m_changesPlaceholder;
    QWidget *m_changes;
    class DashboardPeriodSelector *m_period;
    DashboardMetricRow *m_changesRow;
    QWidget *m_moversRow;
    DashboardMoverTable *m_topMovers;
    DashboardMoverTable *m_drops;
};
