#pragma once

#include "store_standin_server.h"

// The Google Play pages and batch answers of the stand-in store, built by index path from these
// fixture files:
//   play/apps.json     package -> {"title", "developer", "iconUrl", "summary", "description",
//                      "version", "installs", "genre", "rating", "ratingCount", "released",
//                      "updated" (seconds), "contentRating", "priceMicros", "countries"}
//                      (no "countries": listed everywhere)
//   play/search.json   "<country>|<term>" -> the packages a search finds, in store order
//   play/suggest.json  "<country>|<prefix>" -> the suggestions
// A search page holds the first 20 hits and a token for the next page of 20 (a batch answer of
// "qnKhOb"); suggestions are batch answers of "IJ4APc"; a package the country does not list
// answers 404. A search search.json does not name finds the packages by the words of their
// title, developer and package name (searchFinds in fixture_search.h); unknown prefixes have
// no suggestions.
namespace play_standin {

constexpr int kPageSize = 20;

void installRoutes(StoreStandinServer &server, const QString &fixturesDir);

StoreStandinServer::Response searchPage(const QString &fixturesDir, const StoreStandinServer::Request &request);
StoreStandinServer::Response batch(const QString &fixturesDir, const StoreStandinServer::Request &request);
StoreStandinServer::Response details(const QString &fixturesDir, const StoreStandinServer::Request &request);

} // namespace play_standin
