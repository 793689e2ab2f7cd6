/*
 * Turns a widget's design length into the one to use: a set override wins, then the still switch,
 * then the design length itself. The settings are statics shared by the whole process, so a change
 * reaches later calls while lengths already handed out stay as they were.
 */
#include "resources/widgets/shared/motion.h"

bool Motion::s_still = false;
std::optional<int> Motion::s_animation;
std::optional<int> Motion::s_toastLifetime;
std::optional<int> Motion::s_searchDebounce;

namespace {
constexpr int kStillToastLifetimeMs = 60 * 60 * 1000;
constexpr int kStillSearchDebounceMs = 20;
} // namespace

int Motion::ms(int designMs)
{
    // Checked before the switch: with 150 set here and still on, a design length of 300 gives 150,
    // not 0.
    if (s_animation) {
        return *s_animation;
    }
    return s_still ? 0 : designMs;
}

int Motion::toastLifetime(int designMs)
{
    if (s_toastLifetime) {
        return *s_toastLifetime;
    }
    return s_still ? kStillToastLifetimeMs : designMs;
}

int Motion::searchDebounce(int designMs)
{
    if (s_searchDebounce) {
        return *s_searchDebounce;
    }
    return s_still ? kStillSearchDebounceMs : designMs;
}

int Motion::tooltipDelay(int designMs)
{
    return s_still ? 0 : designMs;
}

void Motion::setStill(bool still)
{
    s_still = still;
}

bool Motion::isStill()
{
    return s_still;
}

MotionOverride::MotionOverride(Values values)
    : m_set(values), m_previousStill(Motion::s_still), m_previousAnimation(Motion::s_animation),
      m_previousToastLifetime(Motion::s_toastLifetime),
      m_previousSearchDebounce(Motion::s_searchDebounce)
{
    if (m_set.still) {
        Motion::s_still = *m_set.still;
    }
    if (m_set.everyAnimationMs) {
        Motion::s_animation = m_set.everyAnimationMs;
    }
    if (m_set.toastLifetimeMs) {
        Motion::s_toastLifetime = m_set.toastLifetimeMs;
    }
    if (m_set.searchDebounceMs) {
        Motion::s_searchDebounce = m_set.searchDebounceMs;
    }
}

// Restores only what this object set, so other values changed meanwhile survive. Nested overrides
// of the same value must end in reverse order, or an outdated saved value comes back last.
MotionOverride::~MotionOverride()
{
    if (m_set.still) {
        Motion::s_still = m_previousStill;
    }
    if (m_set.everyAnimationMs) {
        Motion::s_animation = m_previousAnimation;
    }
    if (m_set.toastLifetimeMs) {
        Motion::s_toastLifetime = m_previousToastLifetime;
    }
    if (m_set.searchDebounceMs) {
        Motion::s_searchDebounce = m_previousSearchDebounce;
    }
}
