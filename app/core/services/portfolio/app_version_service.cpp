#include "services/portfolio/app_version_service.h"

#include "data/json_map_reader.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/app_version_server_service.h"
#include "utils/uuid_v7.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kManual = QStringLiteral("manual");
const QString kAutomatic = QStringLiteral("automatic");

Json valueAt(const Json &map, const char *key)
{
    if (!map.is_object()) return nullptr;
    auto it = map.find(key);
    return it == map.end() ? Json(nullptr) : *it;
}

std::optional<Timestamp> parseIsoTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) return std::nullopt;
    return Timestamp::parse(*text);
}

// The map kept per country of a version made from store metadata.
Json countryMetadata(const Json &answer, bool withIcon)
{
    Json map = Json::object();
    for (const char *key : {"appName", "appDescription", "appDeveloper", "appPrimaryGenre", "appContentRating"}) {
        map[key] = JsonMapReader::textInOrEmpty(answer, key).toStdString();
    }
    for (const char *key : {"appRating", "appRatingCount", "appPrice"}) map[key] = valueAt(answer, key);
    map["appStoreUrl"] = JsonMapReader::textInOrEmpty(answer, "appStoreUrl").toStdString();
    if (withIcon) map["appIconUrl"] = JsonMapReader::textInOrEmpty(answer, "appIconUrl").toStdString();
    map["appGenres"] = valueAt(answer, "appGenres");
    map["appCurrentVersionReleaseDate"] = JsonMapReader::textInOrEmpty(answer, "appCurrentVersionReleaseDate").toStdString();
    if (answer.is_object()) {
        if (auto it = answer.find("appSummary"); it != answer.end() && !it->is_null()) map["appSummary"] = *it;
    }
    return map;
}

// Keeps first-seen order without duplicates.
void addOnce(QStringList &list, const QString &text)
{
    if (!list.contains(text)) list << text;
}

} // namespace

AppVersionService::AppVersionService(std::shared_ptr<AppVersionServerService> endpoint,
                                     ApplicationService *applications, MetadataLookup fetchFullMetadata,
                                     QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_applications(applications),
      m_fetchFullMetadata(std::move(fetchFullMetadata))
{
}

AppVersionService::~AppVersionService() = default;

QString AppVersionService::keyOf(const QString &applicationId, const QString &versionId)
{
    return applicationId + QLatin1Char(':') + versionId;
}

QCoro::Task<void> AppVersionService::loadAll()
{
    QPointer<AppVersionService> self(this);
    // Writes the backend takes while the load is out may be missing from its answer.
    const SyncQueue::LoadMark mark = m_queue ? m_queue->markLoad() : SyncQueue::LoadMark();
    auto endpoint = m_endpoint;
    auto request = endpoint->getAll(std::nullopt);
    const QList<AppVersion> received = co_await std::move(request);
    if (!self) co_return;
    m_versions.clear();
    for (const AppVersion &version : received) m_versions.put(keyOf(version.applicationId(), version.id()), version);
    applyWaitingWrites(mark);
}

// Changes still waiting to go out are not in what the backend gave: the lists show them.
void AppVersionService::applyWaitingWrites(const SyncQueue::LoadMark &mark)
{
    if (!m_queue) return;
    for (const StoredWrite &write : m_queue->waiting({sync_writes::kVersionSave, sync_writes::kVersionDelete}, mark)) {
        if (write.kind == QLatin1String(sync_writes::kVersionDelete)) {
            const QString id = write.payloadText("versionId");
            QString key;
            for (const auto &[heldKey, version] : m_versions) {
                if (version.id() == id) key = heldKey;
            }
            if (!key.isEmpty()) m_versions.erase(key);
            continue;
        }
        try {
            const AppVersion version = AppVersion::fromMap(write.payload.at("map"));
            m_versions.put(keyOf(version.applicationId(), version.id()), version);
        } catch (const std::exception &) {
            // Not readable as a version: it still goes out, the list just does not show it.
        }
    }
}

QCoro::Task<void> AppVersionService::loadForApplication(QString applicationId)
{
    QPointer<AppVersionService> self(this);
    auto endpoint = m_endpoint;
    auto request = endpoint->getAll(applicationId);
    const QList<AppVersion> received = co_await std::move(request);
    if (!self) co_return;
    clearCacheForApplication(applicationId);
    for (const AppVersion &version : received) m_versions.put(keyOf(version.applicationId(), version.id()), version);
}

void AppVersionService::clearCacheForApplication(const QString &applicationId)
{
    QStringList doomed;
    for (const auto &entry : m_versions) {
        if (entry.second.applicationId() == applicationId) doomed << entry.first;
    }
    for (const QString &key : doomed) m_versions.erase(key);
}

std::optional<Timestamp> AppVersionService::extractReleasedAt(const Json &regionMetadata)
{
    if (!regionMetadata.is_object() || regionMetadata.empty()) return std::nullopt;
    const auto text = JsonMapReader::textIn(regionMetadata.begin().value(), "appCurrentVersionReleaseDate");
    if (!text || text->isEmpty()) return std::nullopt;
    if (auto time = Timestamp::parse(*text)) return time;
    const QStringList parts = text->split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    bool okDay = false, okMonth = false, okYear = false;
    const int day = parts[0].toInt(&okDay);
    const int month = parts[1].toInt(&okMonth);
    const int year = parts[2].toInt(&okYear);
    if (!okDay || !okMonth || !okYear) return std::nullopt;
    return Timestamp::fromParts(year, month, day);
}

QList<AppVersion> AppVersionService::getForApplication(const QString &applicationId) const
{
    QList<AppVersion> kept;
    QHash<QString, qsizetype> byText;
    for (const auto &entry : m_versions) {
        const AppVersion &version = entry.second;
        if (version.applicationId() != applicationId) continue;
        auto found = byText.constFind(version.versionString());
        if (found == byText.constEnd()) {
            byText.insert(version.versionString(), kept.size());
            kept << version;
        } else if (version.source() == kManual && kept[*found].source() != kManual) {
            kept[*found] = version;
        }
    }
    struct Dated {
        std::optional<Timestamp> released;
        AppVersion version;
    };
    QList<Dated> dated;
    dated.reserve(kept.size());
    for (const AppVersion &version : kept) {
        auto released = extractReleasedAt(version.regionMetadata());
        if (!released) released = version.releasedAt();
        dated << Dated{released, version};
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated &a, const Dated &b) {
        if (a.released && b.released) return *b.released < *a.released;
        if (a.released != b.released) return a.released.has_value();
        return b.version.createdAt() < a.version.createdAt();
    });
    QList<AppVersion> result;
    result.reserve(dated.size());
    for (const Dated &d : dated) result << d.version;
    return result;
}

std::optional<AppVersion> AppVersionService::getLatest(const QString &applicationId) const
{
    const QList<AppVersion> versions = getForApplication(applicationId);
    if (versions.isEmpty()) return std::nullopt;
    return versions.first();
}

bool AppVersionService::versionExists(const QString &applicationId, const QString &versionString) const
{
    for (const AppVersion &version : getForApplication(applicationId)) {
        if (version.versionString() == versionString) return true;
    }
    return false;
}

void AppVersionService::save(const AppVersion &version)
{
    m_versions.put(keyOf(version.applicationId(), version.id()), version);
    if (m_queue) {
        m_queue->enqueue(sync_writes::versionSave(version.toMap()), reportingTo(m_endpoint));
        return;
    }
    syncInBackground(m_endpoint, m_endpoint->save(version.toMap()));
}

void AppVersionService::deleteVersion(const QString &applicationId, const QString &versionId)
{
    m_versions.erase(keyOf(applicationId, versionId));
    if (m_queue) {
        m_queue->enqueue(sync_writes::versionDelete(versionId), reportingTo(m_endpoint));
        return;
    }
    syncInBackground(m_endpoint, m_endpoint->deleteVersion(versionId));
}

QCoro::Task<AppVersion> AppVersionService::createManualVersion(ManualVersion manual)
{
    AppVersion::Fields fields;
    fields.id = newUuidV7();
    fields.applicationId = manual.applicationId;
    fields.versionString = manual.versionString;
    fields.createdAt = Timestamp::now();
    fields.appDeveloper = manual.appDeveloper;
    fields.appPrimaryGenre = manual.appPrimaryGenre;
    fields.regionMetadata = manual.regionMetadata;
    fields.regionAsoFields = manual.regionAsoFields;
    fields.releasedAt = extractReleasedAt(manual.regionMetadata);
    fields.source = manual.source;
    const AppVersion version(fields);
    save(version);
    if (manual.source == kManual) {
        spawnDetached(_maybeCreateAutomaticFromItunes(manual.applicationId, manual.versionString));
    }
    co_return version;
}

QCoro::Task<void> AppVersionService::_maybeCreateAutomaticFromItunes(QString applicationId, QString versionString)
{
    if (!m_applications || !m_fetchFullMetadata) co_return;
    const auto application = m_applications->getById(applicationId);
    if (!application || application->appId().isEmpty()) co_return;
    for (const auto &entry : m_versions) {
        const AppVersion &held = entry.second;
        if (held.applicationId() == applicationId && held.versionString() == versionString
            && held.source() == kAutomatic) {
            co_return;
        }
    }

    QPointer<AppVersionService> self(this);
    MetadataLookup lookup = m_fetchFullMetadata;
    std::optional<QString> storeVersion, developer, genre;
    std::optional<Timestamp> releasedAt;
    Json perCountry = Json::object();
    for (const QString &country : application->countries()) {
        auto request = lookup(application->appId(), application->platform(), country);
        const std::optional<Json> answer = co_await std::move(request);
        if (!self) co_return;
        if (!answer) continue;
        if (!storeVersion) storeVersion = JsonMapReader::textIn(*answer, "appVersion");
        if (!developer) developer = JsonMapReader::textIn(*answer, "appDeveloper");
        if (!genre) genre = JsonMapReader::textIn(*answer, "appPrimaryGenre");
        if (!releasedAt) releasedAt = parseIsoTime(JsonMapReader::textIn(*answer, "appCurrentVersionReleaseDate"));
        perCountry[country.toStdString()] = countryMetadata(*answer, true);
    }
    if (storeVersion != versionString || perCountry.empty()) co_return;

    AppVersion::Fields fields;
    fields.id = newUuidV7();
    fields.applicationId = applicationId;
    fields.versionString = versionString;
    fields.createdAt = Timestamp::now();
    fields.appDeveloper = developer;
    fields.appPrimaryGenre = genre;
    fields.regionMetadata = perCountry;
    fields.regionAsoFields = Json::object();
    fields.releasedAt = releasedAt;
    fields.source = kAutomatic;
    save(AppVersion(fields));
}

QCoro::Task<AppVersion> AppVersionService::createVersionFromItunes(Application application,
                                                                   std::optional<QString> notes)
{
    if (application.appId().isEmpty()) throw std::runtime_error("No appId");
    QPointer<AppVersionService> self(this);
    MetadataLookup lookup = m_fetchFullMetadata;

    auto usRequest = lookup(application.appId(), application.platform(), QStringLiteral("us"));
    const std::optional<Json> us = co_await std::move(usRequest);
    std::optional<QString> storeVersion, developer, genre;
    std::optional<Timestamp> releasedAt;
    if (us) {
        storeVersion = JsonMapReader::textIn(*us, "appVersion");
        developer = JsonMapReader::textIn(*us, "appDeveloper");
        genre = JsonMapReader::textIn(*us, "appPrimaryGenre");
        releasedAt = parseIsoTime(JsonMapReader::textIn(*us, "appCurrentVersionReleaseDate"));
    }

    // When "us" gave no answer (an app not sold there), the version text, developer, genre and
    // release date come from the first country that answered, so the version is not named by a
    // made-up text while the store knows the real one.
    Json perCountry = Json::object();
    for (const QString &country : application.countries()) {
        auto request = lookup(application.appId(), application.platform(), country);
        const std::optional<Json> answer = co_await std::move(request);
        if (!answer) continue;
        if (!us) {
            if (!storeVersion) storeVersion = JsonMapReader::textIn(*answer, "appVersion");
            if (!developer) developer = JsonMapReader::textIn(*answer, "appDeveloper");
            if (!genre) genre = JsonMapReader::textIn(*answer, "appPrimaryGenre");
            if (!releasedAt) releasedAt = parseIsoTime(JsonMapReader::textIn(*answer, "appCurrentVersionReleaseDate"));
        }
        perCountry[country.toStdString()] = countryMetadata(*answer, false);
    }

    AppVersion::Fields fields;
    fields.id = newUuidV7();
    fields.applicationId = application.id();
    fields.versionString = storeVersion.value_or(QStringLiteral("1.0.0"));
    fields.createdAt = Timestamp::now();
    fields.appDeveloper = developer.value_or(QString());
    fields.appPrimaryGenre = genre.value_or(QString());
    fields.regionMetadata = perCountry;
    fields.regionAsoFields = Json::object();
    fields.releasedAt = releasedAt;
    fields.notes = notes;
    fields.source = kAutomatic;
    const AppVersion version(fields);
    if (self) save(version);
    co_return version;
}

QCoro::Task<std::optional<QString>> AppVersionService::storeVersionIfNewer(Application application)
{
    if (application.appId().isEmpty()) co_return std::nullopt;
    QPointer<AppVersionService> self(this);
    MetadataLookup lookup = m_fetchFullMetadata;
    auto request = lookup(application.appId(), application.platform(), QStringLiteral("us"));
    const std::optional<Json> us = co_await std::move(request);
    if (!us || !self) co_return std::nullopt;
    const QString storeVersion = JsonMapReader::textInOrEmpty(*us, "appVersion");
    if (storeVersion.isEmpty()) co_return std::nullopt;
    const auto latest = getLatest(application.id());
    if (latest && latest->versionString() == storeVersion) co_return std::nullopt;
    co_return storeVersion;
}

QCoro::Task<std::optional<QString>> AppVersionService::hasNewerVersion(Application application)
{
    auto check = storeVersionIfNewer(application);
    co_return co_await std::move(check);
}

QCoro::Task<std::optional<AppVersion>> AppVersionService::checkForUpdate(Application application)
{
    QPointer<AppVersionService> self(this);
    auto check = storeVersionIfNewer(application);
    const auto newer = co_await std::move(check);
    if (!newer || !self) co_return std::nullopt;
    const QString store = application.platform() == StorePlatform::android ? QStringLiteral("Google Play")
                                                                            : QStringLiteral("App Store");
    auto create = createVersionFromItunes(application, QStringLiteral("Auto-detected update from ") + store);
    co_return co_await std::move(create);
}

Json AppVersionService::getAggregatedRegionMetadata(const QString &applicationId, const QString &country) const
{
    QStringList names, descriptions, developers, genres;
    std::optional<Json> primaryGenre, iconUrl;
    const std::string countryKey = country.toStdString();
    for (const AppVersion &version : getForApplication(applicationId)) {
        const Json &metadata = version.regionMetadata();
        if (!metadata.is_object()) continue;
        auto found = metadata.find(countryKey);
        if (found == metadata.end() || !found->is_object()) continue;
        const Json &map = *found;
        if (auto name = JsonMapReader::textIn(map, "appName"); name && !name->isEmpty()) addOnce(names, *name);
        if (auto text = JsonMapReader::textIn(map, "appDescription"); text && !text->isEmpty()) addOnce(descriptions, *text);
        if (auto developer = JsonMapReader::textIn(map, "appDeveloper"); developer && !developer->isEmpty()) {
            addOnce(developers, *developer);
        }
        if (auto list = map.find("appGenres"); list != map.end() && list->is_array()) {
            for (const Json &genre : *list) {
                if (genre.is_string() && !genre.get<std::string>().empty()) {
                    addOnce(genres, QString::fromStdString(genre.get<std::string>()));
                }
            }
        }
        if (!primaryGenre) {
            if (auto it = map.find("appPrimaryGenre"); it != map.end() && !it->is_null()) primaryGenre = *it;
        }
        if (!iconUrl) {
            if (auto it = map.find("appIconUrl"); it != map.end() && !it->is_null()) iconUrl = *it;
        }
    }
    Json result = Json::object();
    result["appName"] = names.join(QLatin1Char(' ')).toStdString();
    result["appDescription"] = descriptions.join(QStringLiteral("\n\n")).toStdString();
    result["appDeveloper"] = developers.join(QLatin1Char(' ')).toStdString();
    Json genreList = Json::array();
    for (const QString &genre : genres) genreList.push_back(genre.toStdString());
    result["appGenres"] = genreList;
    result["appPrimaryGenre"] = primaryGenre.value_or(Json(nullptr));
    result["appIconUrl"] = iconUrl.value_or(Json(nullptr));
    return result;
}

AppVersionService::AggregatedAsoFields AppVersionService::getAggregatedAsoFields(const QString &applicationId,
                                                                                 const QString &country) const
{
    QStringList keywords, descriptions, subtitles, titles;
    const std::string countryKey = country.toStdString();
    for (const AppVersion &version : getForApplication(applicationId)) {
        const Json &aso = version.regionAsoFields();
        if (!aso.is_object()) continue;
        auto found = aso.find(countryKey);
        if (found == aso.end() || !found->is_object()) continue;
        const Json &fields = *found;
        auto nonEmpty = [&fields](const char *key) -> std::optional<QString> {
            auto text = JsonMapReader::textIn(fields, key);
            if (!text || text->isEmpty()) return std::nullopt;
            return text;
        };
        if (auto t = nonEmpty("playTitle")) addOnce(titles, *t);
        if (auto t = nonEmpty("playShortDescription")) addOnce(subtitles, *t);
        if (auto t = nonEmpty("playFullDescription")) addOnce(descriptions, *t);
        if (auto t = nonEmpty("asoSubtitle")) addOnce(subtitles, *t);
        if (auto t = JsonMapReader::textIn(fields, "asoKeywords")) {
            for (const QString &piece : t->split(QLatin1Char(','))) {
                const QString keyword = piece.trimmed();
                if (!keyword.isEmpty()) addOnce(keywords, keyword);
            }
        }
        if (auto t = nonEmpty("asoPromotionalText")) addOnce(descriptions, *t);
    }
    return AggregatedAsoFields{keywords.join(QLatin1Char(',')), descriptions.join(QLatin1Char('\n')),
                               subtitles.join(QLatin1Char('\n')), titles.join(QLatin1Char(' '))};
}
