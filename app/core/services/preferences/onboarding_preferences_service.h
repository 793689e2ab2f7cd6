#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class PreferenceStore;

// Two onboarding checklist flags in the per-user preference store, only ever set to true:
// "onboarding_ai_<user>" (the AI assistant step is done) and
// "onboarding_dismissed_<user>_<team>" (the checklist was dismissed for that team).
class OnboardingPreferencesService {
public:
    // The process-wide instance, created on first use and never replaced.
    static OnboardingPreferencesService &instance();

    OnboardingPreferencesService() = default;
    OnboardingPreferencesService(const OnboardingPreferencesService &) = delete;
    OnboardingPreferencesService &operator=(const OnboardingPreferencesService &) = delete;

    // Takes the platform's preference store; before this the getters answer false and the
    // setters store nothing.
    QCoro::Task<void> initialize();

    bool isAiConnected(const QString &userKey) const;
    QCoro::Task<void> setAiConnected(QString userKey);
    bool isDismissed(const QString &userKey, const QString &teamKey) const;
    QCoro::Task<void> setDismissed(QString userKey, QString teamKey);

private:
    PreferenceStore *m_prefs = nullptr;
};
