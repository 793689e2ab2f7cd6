#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace standin {

class StandinBackend;

// Fills a team with a demo portfolio through the backend's own routes, as the signed-in user
// whose authorization header is given: a dozen applications of both stores in the four
// categories and three folders, tracked keywords in a few countries each, their ranks with
// changes, 90 days of rank history (one check a day, the last one a day before `nowSeconds`, so
// that a refresh has every rank to check) and a store version per application.
// Returns the number of requests that failed (0 when everything was stored).
int seedDemoTeam(StandinBackend &backend, const QByteArray &authorization, const QString &teamId,
                 std::int64_t nowSeconds);

} // namespace standin
