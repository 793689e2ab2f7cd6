/*
 * Reads and writes the onboarding flags through the store pointer taken in initialize, with a
 * missing key counting as false, so a flag needs no entry until its step is done or dismissed.
 */
#include "services/preferences/onboarding_preferences_service.h"

#include "utils/preference_keys.h"
#include "utils/preference_store.h"

OnboardingPreferencesService &OnboardingPreferencesService::instance()
{
    static OnboardingPreferencesService service;
    return service;
}

QCoro::Task<void> OnboardingPreferencesService::initialize()
{
    m_prefs = PreferenceStore::instance();
    co_return;
}

bool OnboardingPreferencesService::isAiConnected(const QString &userKey) const
{
    if (!m_prefs) return false;
    return m_prefs->getBool(prefkeys::onboardingAiConnected(userKey)).value_or(false);
}

QCoro::Task<void> OnboardingPreferencesService::setAiConnected(QString userKey)
{
    if (m_prefs) m_prefs->setBool(prefkeys::onboardingAiConnected(userKey), true);
    co_return;
}

bool OnboardingPreferencesService::isDismissed(const QString &userKey, const QString &teamKey) const
{
    if (!m_prefs) return false;
    return m_prefs->getBool(prefkeys::onboardingDismissed(userKey, teamKey)).value_or(false);
}

// The key joins user and team, so dismissing the checklist for one team leaves the user's other
// teams as they were.
QCoro::Task<void> OnboardingPreferencesService::setDismissed(QString userKey, QString teamKey)
{
    if (m_prefs) m_prefs->setBool(prefkeys::onboardingDismissed(userKey, teamKey), true);
    co_return;
}
