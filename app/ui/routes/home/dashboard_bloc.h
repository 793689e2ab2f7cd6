#pragma once

#include "data/dashboard_changes.h"
#include "data/dashboard_mover.h"
#include "data/dashboard_stats.h"
#include "data/onboarding_checklist.h"
#include "utils/bloc.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

struct LoadDashboardEvent {
    // placeholder: the placeholders stand while the figures load (first load, team switch, retry);
    // keep: the figures on screen stay until the new ones have arrived (a reload after a refresh).
    enum class Figures { placeholder, keep };
    Figures figures = Figures::placeholder;
};
struct ChangePeriodDashboardEvent {
    std::chrono::microseconds period{std::chrono::hours(24)};
};
struct RefreshChecklistDashboardEvent {};
struct DismissChecklistDashboardEvent {};
struct MarkAiConnectedDashboardEvent {};

using DashboardEvent = std::variant<LoadDashboardEvent, ChangePeriodDashboardEvent, RefreshChecklistDashboardEvent,
                                    DismissChecklistDashboardEvent, MarkAiConnectedDashboardEvent>;

// What a first step's button of the onboarding checklist does.
struct ChecklistAction {
    enum Kind { openAddApplication, selectApplication, connectAi, openReports };
    Kind kind = openAddApplication;
    QString applicationId; // selectApplication
    bool startRefresh = false;
};

struct DashboardState {
    enum Kind { initial, loading, finishLoading, error };
    Kind kind = initial;
    QString message; // error: what failed
};

// The dashboard's data: the active team's statistics (the overview first, then the changes of
// the three periods), the period the change figures show, and the onboarding checklist. Owned
// by MainBloc, so the figures survive while another page is shown.
class DashboardBloc : public Bloc<DashboardEvent, DashboardState> {
    Q_OBJECT
public:
    explicit DashboardBloc(QObject *parent = nullptr);

    std::optional<DashboardStats> stats;
    std::chrono::microseconds period{std::chrono::hours(24)};
    bool changesLoaded = false;
    OnboardingChecklist checklist;
    bool checklistDismissed = false;
    bool checklistComputed = false;
    int reportCount = 0;
    std::optional<QString> reportCountTeamId;

    bool showChecklist() const;
    DashboardChanges activeChanges() const;
    QList<DashboardMover> activeTopMovers() const;
    QList<DashboardMover> activeBiggestDrops() const;
    // The period in whole days (1, 7 or 28 as the view offers them).
    int periodDays() const;

    // A step's action from the team's applications (in their sidebar order) and tracked keywords:
    // keywords open the first application, ranks the first one that tracks keywords with a
    // refresh; without applications both open the add-application dialog.
    static ChecklistAction checklistAction(OnboardingStep step);

    // Starts a load at once rather than from the event loop as add() does, so that its requests
    // leave before the window's pending first paint.
    void startLoad(LoadDashboardEvent event);

    static QString userKey();
    static QString teamKey();

signals:
    // A reload failed while figures were shown: the figures stay, the text says why.
    void errorRaised(const QString &message);
    // A load ended, with its figures or without them, and no later load replaced it.
    void loadEnded();

protected:
    QCoro::Task<void> handle(DashboardEvent event) override;

private:
    QCoro::Task<void> onLoad(LoadDashboardEvent event);
    QCoro::Task<void> loadFigures(LoadDashboardEvent event, quint64 generation);
    QCoro::Task<void> computeChecklist();
    // Announces a new checklist without leaving the loading or error state.
    void emitChecklist();

    // Each load takes a new number; the answers of a load that a later one replaced are dropped,
    // so a slow answer for the previous team never lands under the new one.
    quint64 m_loadGeneration = 0;
    // The team the held statistics belong to.
    std::optional<QString> m_statsTeamId;
};
