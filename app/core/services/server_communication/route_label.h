#pragma once

#include <QString>

// The route of a request path for report labels (placeholder: forwards to crash reporting's
// routeOf once that exists).
inline QString routeOfPath(const QString &path) { return path; }
