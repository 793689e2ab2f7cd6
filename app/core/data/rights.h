#pragma once

// What the signed-in user may do in the active team. The default answers no to both: that is
// what a screen gets before the team data is loaded.
struct Rights {
    bool canEdit = false;
    bool canDelete = false;

    friend bool operator==(const Rights &, const Rights &) = default;
};
