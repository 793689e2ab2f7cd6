#pragma once

#include "data/competitor_app.h"

#include <QString>

// One hit of a Google Play search; every field is "" when the page does not carry it, except
// `appId`, which is never empty (hits without one are dropped by the parsers).
struct PlaySearchResult {
    QString appId;
    QString title;
    QString developer;
    QString iconUrl;

    // The hit as a competitor, cached now.
    CompetitorApp toCompetitor() const;
};
