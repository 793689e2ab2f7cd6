#pragma once

#include <QString>
#include <optional>

class AuthTokenProvider;

// The active team of `session`, or of the process-wide session when none is given; none without
// a session or while no team is chosen (an empty id counts as none).
std::optional<QString> activeTeamOf(const AuthTokenProvider *session);
