/*
 * Works out from the team's counts which first steps are done, and which one comes next. The
 * constructor keeps the list of done steps free of repeats, and the count and the completeness
 * test rely on that.
 */
#include "data/onboarding_checklist.h"

OnboardingChecklist::OnboardingChecklist(QList<OnboardingStep> doneSteps)
{
    // Without this filter, five copies of one step would reach the five that isComplete asks for.
    for (OnboardingStep step : doneSteps) {
        if (!m_done.contains(step)) {
            m_done.append(step);
        }
    }
}

QList<OnboardingStep> OnboardingChecklist::steps()
{
    return {OnboardingStep::app, OnboardingStep::keywords, OnboardingStep::ranks, OnboardingStep::ai,
            OnboardingStep::reports};
}

OnboardingChecklist OnboardingChecklist::fromState(const State &s)
{
    QList<OnboardingStep> done;
    if (s.appCount > 0) {
        done.append(OnboardingStep::app);
    }
    if (s.keywordCount > 0) {
        done.append(OnboardingStep::keywords);
    }
    // A refresh or a ranked count isn't enough alone: with no tracked keyword the step stays open,
    // even when rankedCount is 3.
    if (s.keywordCount > 0 && (s.hasRefreshedApp || s.rankedCount > 0)) {
        done.append(OnboardingStep::ranks);
    }
    if (s.aiConnected) {
        done.append(OnboardingStep::ai);
    }
    if (s.reportCount > 0) {
        done.append(OnboardingStep::reports);
    }
    return OnboardingChecklist(done);
}

std::optional<OnboardingStep> OnboardingChecklist::nextStep() const
{
    // The fixed order decides, so with app and ranks done the answer is keywords.
    for (OnboardingStep step : steps()) {
        if (!isDone(step)) {
            return step;
        }
    }
    return std::nullopt;
}
