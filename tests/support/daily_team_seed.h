#pragma once

#include "data/application.h"
#include "support/backend_fakes.h"
#include "support/refresh_graph.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace testkit {

// A team on the backend ready for a daily refresh, written through the endpoint classes of a
// refresh graph: two App Store applications found by the stand-in store's searches and one
// Google Play application, with tracked keywords in two countries each and held ranks checked
// around the local midnight of the run's day.
//
//   Lumina (ios, myApps, order 1):   photo editor/us  rank 5  at midnight exactly   stale
//                                    photo editor/gb  rank 1  one second after      fresh
//                                    vintage camera/us rank 3 at 09:00             fresh
//   Snapster (ios, myApps, order 2): photo editor/us  rank 12 the day before        stale (shares Lumina's search)
//                                    photo editor/gb  rank 2  one second before     stale
//                                    collage maker/us rank 0  at 22:00 the day before stale
//   Morvale Notes (android, clients, order 3): notes/us rank 20, notizen/de rank 0 and
//                                    photo editor/us rank 0, all the day before    stale
//
// Held ranks carry a popularity, so the checks ask the stores only for their searches.
struct DailyTeam {
    QString teamId;
    Application lumina;
    Application snapster;
    Application notes;
};

// `session` gets the new team as its active team. `midnightMicros`: the local midnight that
// starts the run's day.
QCoro::Task<DailyTeam> seedDailyTeam(RefreshGraph *graph, FakeAuthTokenProvider *session, std::int64_t midnightMicros);

} // namespace testkit
