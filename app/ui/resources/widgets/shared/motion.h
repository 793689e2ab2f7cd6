#pragma once

#include <optional>

// How long the application's animations and short waits last. Each widget keeps its design
// length and asks here for the length to use. Normally that is the design length; when motion is
// still (tests, the screenshot tool) animations jump to their end, toasts stay up for an hour,
// searches wait 20 ms after the last key and tooltips show at once.
class Motion {
public:
    // An animation of the design length: 0 while still.
    static int ms(int designMs);
    // How long a toast stays up: an hour while still.
    static int toastLifetime(int designMs);
    // The wait after the last key before a search starts: 20 ms while still.
    static int searchDebounce(int designMs);
    // The wait before a tooltip shows: 0 while still.
    static int tooltipDelay(int designMs);

    // The one switch; off at start.
    static void setStill(bool still);
    static bool isStill();

private:
    friend class MotionOverride;
    static bool s_still;
    static std::optional<int> s_animation;
    static std::optional<int> s_toastLifetime;
    static std::optional<int> s_searchDebounce;
};

// Sets motion for as long as it lives and puts back what it changed, for the tests that time an
// animation or a wait. Members left unset keep their current value.
class MotionOverride {
public:
    struct Values {
        std::optional<bool> still;
        // Every animation lasts this long (a test that looks at an animation's middle).
        std::optional<int> everyAnimationMs;
        std::optional<int> toastLifetimeMs;
        std::optional<int> searchDebounceMs;
    };

    explicit MotionOverride(Values values);
    ~MotionOverride();

    MotionOverride(const MotionOverride &) = delete;
    MotionOverride &operator=(const MotionOverride &) = delete;

private:
    Values m_set;
    bool m_previousStill = false;
    std::optional<int> m_previousAnimation;
    std::optional<int> m_previousToastLifetime;
    std::optional<int> m_previousSearchDebounce;
};
