#pragma once

#include <QList>

#include <optional>

// The dashboard's first steps, in this order.
enum class OnboardingStep { app, keywords, ranks, ai, reports };

// Which first steps of a new user are done.
class OnboardingChecklist {
public:
    struct State {
        bool aiConnected = false;     // the user recorded that the AI connection was made
        int appCount = 0;             // the active team's applications
        bool hasRefreshedApp = false; // at least one application has a last-refresh time
        int keywordCount = 0;         // the active team's tracked keywords
        int rankedCount = 0;          // the dashboard's ranked count (0 before the overview)
        int reportCount = 0;          // report subscriptions of the active team
    };

    OnboardingChecklist() = default;
    explicit OnboardingChecklist(QList<OnboardingStep> doneSteps);

    static OnboardingChecklist fromState(const State &state);

    // All steps in order.
    static QList<OnboardingStep> steps();

    const QList<OnboardingStep> &doneSteps() const { return m_done; }
    bool isDone(OnboardingStep step) const { return m_done.contains(step); }
    int doneCount() const { return int(m_done.size()); }
    bool isComplete() const { return doneCount() >= 5; }
    // The first step not done; none when all are.
    std::optional<OnboardingStep> nextStep() const;

private:
    QList<OnboardingStep> m_done; // a set: each step at most once
};
