#pragma once

#include "data/application.h"
#include "data/store_platform.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppVersionService;
class KeywordRankServerService;
class KeywordService;

// What a keyword discovery of one application is given, country by country: the keywords
// tracked there, the store texts of its stored versions (with the US texts as a fallback on the
// App Store), the store listing, and for the advanced discovery every keyword tracked in any
// country. Also what could not be read, so that the screen can say so.
struct DiscoveryInputs {
    QStringList countries; // scan order, never empty
    QHash<QString, QStringList> existingKeywords;
    QHash<QString, QString> subtitles;
    QHash<QString, QString> keywordFields;
    QHash<QString, QString> longTexts;
    QHash<QString, Json> usFallbackFields; // App Store only
    QHash<QString, Json> storeMetadata;
    std::optional<QSet<QString>> seedKeywords; // advanced discovery only

    // The countries whose store listing could not be read (they go without one).
    QStringList metadataFailures;
    // The tracked keywords of the other countries could not be read (the seeds stay empty).
    bool seedsFailed = false;
};

// Gathers the inputs of a keyword discovery from the stored versions, the tracked keywords, the
// backend (advanced discovery) and the store. A store lookup or the seed request that fails
// leaves its part empty and is noted; a failure of the local data ends the gathering with it.
class DiscoveryInputGathering {
public:
    using MetadataLookup =
        std::function<QCoro::Task<std::optional<Json>>(QString appId, StorePlatform platform, QString country)>;

    struct Services {
        std::shared_ptr<KeywordService> keywords;
        std::shared_ptr<AppVersionService> versions;
        std::shared_ptr<KeywordRankServerService> rankEndpoint;
        MetadataLookup fetchMetadata;
    };

    explicit DiscoveryInputGathering(Services services) : m_services(std::move(services)) {}

    // The countries scanned: the selected one; with all shown, the application's countries, or
    // "us" when it has none.
    static QStringList countriesFor(const Application &application, const std::optional<QString> &selectedCountry);

    // Runs on copies of the services: it may outlive the screen that started it.
    QCoro::Task<DiscoveryInputs> gather(Application application, std::optional<QString> selectedCountry,
                                        bool advanced) const;

private:
    Services m_services;
};
