/*
 * Keeps the versions of the applications in memory and passes local edits on to the backend. Loads
 * replace what is held; save and deleteVersion change memory first and then send the write,
 * through the queue when there is one and directly otherwise. The creating methods build a version
 * from given values or store lookups and end in save. The per-application readers all go through
 * getForApplication, which settles duplicates and order, so the latest version and both aggregates
 * agree. Coroutines hold a QPointer and copies of what they call, because the service may be
 * destroyed while they wait.
 */
#include "services/portfolio/app_version_service.h"

#include "data/json_map_reader.h"
#include "data/store_listing.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/app_version_server_service.h"
#include "utils/uuid_v7.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {

// kManual decides which of two versions with the same text is shown; kAutomatic marks versions
// built from store answers and stops a second one for the same text.
const QString kManual = QStringLiteral("manual");
const QString kAutomatic = QStringLiteral("automatic");

using Field = StoreListing::Field;

std::optional<Timestamp> parseIsoTime(const std::optional<QString> &text)
{
    // An absent or empty text means no date and never reaches the parser.
    if (!text || text->isEmpty()) return std::nullopt;
    return Timestamp::parse(*text);
}

// The map kept per country of a version made from store metadata.
Json countryMetadata(const Json &answer, bool withIcon)
{
    // Copies a fixed choice of fields, so the version text and other keys of the store's answer
    // stay out of the map. The release date must be among them: extractReleasedAt reads it back
    // from here when versions are sorted.
    const StoreListing from = StoreListing::fromMap(answer);
    StoreListing kept;
    for (const Field field : {Field::name, Field::description, Field::developer, Field::primaryGenre, Field::contentRating}) {
        kept.setText(field, from.textOrEmpty(field));
    }
    for (const Field field : {Field::rating, Field::ratingCount, Field::price}) kept.set(field, from.value(field));
    kept.setText(Field::storeUrl, from.textOrEmpty(Field::storeUrl));
    if (withIcon) kept.setText(Field::iconUrl, from.textOrEmpty(Field::iconUrl));
    kept.set(Field::genres, from.value(Field::genres));
    kept.setText(Field::releaseDate, from.textOrEmpty(Field::releaseDate));
    Json map = kept.toMap();
    // The summary is copied from the raw answer under its own key and not through StoreListing; a
    // missing or null one adds no key.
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

// Application "a1" with version "v1" gives "a1:v1". Storing and erasing must both build the key
// here, or an entry would not be found again.
QString AppVersionService::keyOf(const QString &applicationId, const QString &versionId)
{
    return applicationId + QLatin1Char(':') + versionId;
}

QCoro::Task<void> AppVersionService::loadAll()
{
    // The answer may come after this object is destroyed, hence the guarded pointer here and the
    // endpoint copy below, which keeps the endpoint alive during the request.
    QPointer<AppVersionService> self(this);
    // Writes the backend takes while the load is out may be missing from its answer.
    const SyncQueue::LoadMark mark = m_queue ? m_queue->markLoad() : SyncQueue::LoadMark();
    auto endpoint = m_endpoint;
    auto request = endpoint->getAll(std::nullopt);
    const QList<AppVersion> received = co_await std::move(request);
    if (!self) co_return;
    // Memory is cleared only once the answer is there: a failed request throws at the await above
    // and leaves the held versions as they were.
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
            // A waiting delete is looked up by version id alone, while the map's key also holds
            // the application id. The loop therefore searches the values for the key, and the
            // erase waits until the loop is over.
            const QString id = write.payloadText("versionId");
            QString key;
            for (const auto &[heldKey, version] : m_versions) {
                if (version.id() == id) key = heldKey;
            }
            if (!key.isEmpty()) m_versions.erase(key);
            continue;
        }
        try {
            // A waiting save puts its version under the same key as the loaded one, so the local
            // edit replaces the backend's copy.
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
    // Only this application's entries are replaced, and only after the answer has come, so a
    // failed request loses nothing and other applications keep theirs.
    clearCacheForApplication(applicationId);
    for (const AppVersion &version : received) m_versions.put(keyOf(version.applicationId(), version.id()), version);
}

void AppVersionService::clearCacheForApplication(const QString &applicationId)
{
    // The keys are collected first so that nothing is erased from the map while the loop walks it.
    // This drops held entries only; no delete is sent to the backend.
    QStringList doomed;
    for (const auto &entry : m_versions) {
        if (entry.second.applicationId() == applicationId) doomed << entry.first;
    }
    for (const QString &key : doomed) m_versions.erase(key);
}

std::optional<Timestamp> AppVersionService::extractReleasedAt(const Json &regionMetadata)
{
    // Only the first country's entry is read; a release date in a later one is not looked for.
    if (!regionMetadata.is_object() || regionMetadata.empty()) return std::nullopt;
    const auto text = StoreListing::fromMap(regionMetadata.begin().value()).releaseDate();
    if (!text || text->isEmpty()) return std::nullopt;
    if (auto time = Timestamp::parse(*text)) return time;
    // A text that Timestamp::parse refuses is tried as day.month.year: "05.03.2024" gives day 5,
    // month 3, year 2024. Anything but three numeric parts gives no date.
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
    // Maps a version text to its position in `kept`, so that a later duplicate can replace the
    // entry in place.
    QHash<QString, qsizetype> byText;
    for (const auto &entry : m_versions) {
        const AppVersion &version = entry.second;
        if (version.applicationId() != applicationId) continue;
        auto found = byText.constFind(version.versionString());
        if (found == byText.constEnd()) {
            byText.insert(version.versionString(), kept.size());
            // One version is kept per text, and a manual one wins over any other source: if an
            // automatic "2.0" was met first, a manual "2.0" takes its position. Between two of
            // equal standing the first one met stays.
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
        // The date in the region metadata has priority; the version's own field is used when the
        // metadata gives none.
        auto released = extractReleasedAt(version.regionMetadata());
        if (!released) released = version.releasedAt();
        dated << Dated{released, version};
    }
    // Newest release first, then the versions without a date, and among those the most recently
    // created first. Equal release dates compare as equal, and the stable sort leaves them in the
    // order they were collected.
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
    // Relies on the sort order: the first entry is the newest release, or the latest created one
    // when none has a date.
    return versions.first();
}

bool AppVersionService::versionExists(const QString &applicationId, const QString &versionString) const
{
    for (const AppVersion &version : getForApplication(applicationId)) {
        // The texts must match exactly, so "2.0" does not count as "2.0.0".
        if (version.versionString() == versionString) return true;
    }
    return false;
}

void AppVersionService::save(const AppVersion &version)
{
    // Memory is updated before anything is sent, so readers see the version at once. An entry with
    // the same application and version id is overwritten, which makes this method serve both for
    // adding and for editing.
    m_versions.put(keyOf(version.applicationId(), version.id()), version);
    if (m_queue) {
        m_queue->enqueue(sync_writes::versionSave(version.toMap()), reportingTo(m_endpoint));
        return;
    }
    syncInBackground(m_endpoint, m_endpoint->save(version.toMap()));
}

void AppVersionService::deleteVersion(const QString &applicationId, const QString &versionId)
{
    // The entry leaves memory first; the write itself needs only the version id, because the
    // application id is just part of the local key.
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
    // The release date is derived from the given metadata and stays empty when no date can be read
    // there.
    fields.releasedAt = extractReleasedAt(manual.regionMetadata);
    fields.source = manual.source;
    const AppVersion version(fields);
    save(version);
    // The store lookup runs detached, so the caller gets its version without waiting for the
    // network. Other sources skip it.
    if (manual.source == kManual) {
        spawnDetached(_maybeCreateAutomaticFromItunes(manual.applicationId, manual.versionString));
    }
    co_return version;
}

QCoro::Task<void> AppVersionService::_maybeCreateAutomaticFromItunes(QString applicationId, QString versionString)
{
    // Without the application list, the lookup or a store id there is nothing to ask, and the
    // method ends quietly.
    if (!m_applications || !m_fetchFullMetadata) co_return;
    const auto application = m_applications->getById(applicationId);
    if (!application || application->appId().isEmpty()) co_return;
    // Searches the raw map and not getForApplication, which would hide an automatic version behind
    // the manual one of the same text that was just saved.
    for (const auto &entry : m_versions) {
        const AppVersion &held = entry.second;
        if (held.applicationId() == applicationId && held.versionString() == versionString
            && held.source() == kAutomatic) {
            co_return;
        }
    }

    QPointer<AppVersionService> self(this);
    // The copy stays callable even if the service is destroyed during a wait, when the member
    // would be gone.
    MetadataLookup lookup = m_fetchFullMetadata;
    std::optional<QString> storeVersion, developer, genre;
    std::optional<Timestamp> releasedAt;
    Json perCountry = Json::object();
    for (const QString &country : application->countries()) {
        auto request = lookup(application->appId(), application->platform(), country);
        const std::optional<Json> answer = co_await std::move(request);
        if (!self) co_return;
        if (!answer) continue;
        const StoreListing listing = StoreListing::fromMap(*answer);
        // Each value comes from the first country that has it, so they can come from different
        // ones: if the first country gives no genre, the second one's is taken while the developer
        // stays the first one's.
        if (!storeVersion) storeVersion = listing.version();
        if (!developer) developer = listing.developer();
        if (!genre) genre = listing.primaryGenre();
        if (!releasedAt) releasedAt = parseIsoTime(listing.releaseDate());
        perCountry[country.toStdString()] = countryMetadata(*answer, true);
    }
    // The store's data is saved only if it describes the version that was entered. With "2.1"
    // entered while the store still shows "2.0", nothing is created; the same holds when no
    // country answered or none gave a version text.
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
    // An application without a store id fails here, and the exception reaches whoever awaits the
    // task.
    if (application.appId().isEmpty()) throw std::runtime_error("No appId");
    QPointer<AppVersionService> self(this);
    MetadataLookup lookup = m_fetchFullMetadata;

    // "us" is asked first whether or not it is among the application's countries. Its answer
    // supplies the general fields only; the per-country map is filled by the loop below, so "us"
    // appears there only when it is listed.
    auto usRequest = lookup(application.appId(), application.platform(), QStringLiteral("us"));
    const std::optional<Json> us = co_await std::move(usRequest);
    std::optional<QString> storeVersion, developer, genre;
    std::optional<Timestamp> releasedAt;
    if (us) {
        const StoreListing listing = StoreListing::fromMap(*us);
        storeVersion = listing.version();
        developer = listing.developer();
        genre = listing.primaryGenre();
        releasedAt = parseIsoTime(listing.releaseDate());
    }

    // When "us" gave no answer (an app not sold there), the version text, developer, genre and
    // release date come from the first country that answered, so the version is not named by a
    // made-up text while the store knows the real one.
    Json perCountry = Json::object();
    for (const QString &country : application.countries()) {
        auto request = lookup(application.appId(), application.platform(), country);
        const std::optional<Json> answer = co_await std::move(request);
        // A country without an answer is skipped and gets no entry, so one failed lookup does not
        // stop the version from being made.
        if (!answer) continue;
        if (!us) {
            const StoreListing listing = StoreListing::fromMap(*answer);
            if (!storeVersion) storeVersion = listing.version();
            if (!developer) developer = listing.developer();
            if (!genre) genre = listing.primaryGenre();
            if (!releasedAt) releasedAt = parseIsoTime(listing.releaseDate());
        }
        perCountry[country.toStdString()] = countryMetadata(*answer, false);
    }

    AppVersion::Fields fields;
    fields.id = newUuidV7();
    fields.applicationId = application.id();
    // "1.0.0" stands in when no answer used for the general fields held a version text.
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
    // The loop runs on without the service, since it uses only local copies. Saving needs the
    // object, so a version finished after its destruction is returned but not stored.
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
    // A missing answer means nothing newer; getLatest below also needs the service to be alive
    // still.
    if (!us || !self) co_return std::nullopt;
    const QString storeVersion = StoreListing::fromMap(*us).textOrEmpty(Field::version);
    if (storeVersion.isEmpty()) co_return std::nullopt;
    const auto latest = getLatest(application.id());
    // The texts are compared for equality and not by number: any store text that differs from the
    // latest held one is returned. With no version held, the store's text is returned as well.
    if (latest && latest->versionString() == storeVersion) co_return std::nullopt;
    co_return storeVersion;
}

QCoro::Task<std::optional<QString>> AppVersionService::hasNewerVersion(Application application)
{
    // The result is the store's version text itself, or none, and not a yes or no.
    auto check = storeVersionIfNewer(application);
    co_return co_await std::move(check);
}

QCoro::Task<std::optional<AppVersion>> AppVersionService::checkForUpdate(Application application)
{
    QPointer<AppVersionService> self(this);
    auto check = storeVersionIfNewer(application);
    const auto newer = co_await std::move(check);
    // The check may have outlived the service, and the next step is a call on it, so both
    // conditions must hold before going on.
    if (!newer || !self) co_return std::nullopt;
    const QString store = application.platform() == StorePlatform::android ? QStringLiteral("Google Play")
                                                                            : QStringLiteral("App Store");
    // Creating asks the store again for all countries; the text found by the check is only the
    // trigger and is not handed over.
    auto create = createVersionFromItunes(application, QStringLiteral("Auto-detected update from ") + store);
    co_return co_await std::move(create);
}

Json AppVersionService::getAggregatedRegionMetadata(const QString &applicationId, const QString &country) const
{
    // Texts are gathered from every version that has this country, in the order of
    // getForApplication, so the newest release's wording comes first. addOnce drops exact repeats
    // only: "Fox" and "Fox Pro" both stay and are joined as "Fox Fox Pro".
    QStringList names, descriptions, developers, genres;
    std::optional<Json> primaryGenre, iconUrl;
    const std::string countryKey = country.toStdString();
    for (const AppVersion &version : getForApplication(applicationId)) {
        const Json &metadata = version.regionMetadata();
        if (!metadata.is_object()) continue;
        auto found = metadata.find(countryKey);
        if (found == metadata.end() || !found->is_object()) continue;
        const StoreListing listing = StoreListing::fromMap(*found);
        if (auto name = listing.name(); name && !name->isEmpty()) addOnce(names, *name);
        if (auto text = listing.description(); text && !text->isEmpty()) addOnce(descriptions, *text);
        if (auto developer = listing.developer(); developer && !developer->isEmpty()) {
            addOnce(developers, *developer);
        }
        for (const QString &genre : listing.genres()) {
            if (!genre.isEmpty()) addOnce(genres, genre);
        }
        // Genre and icon are single values, not lists: the first non-null one wins, which is that
        // of the first version in the order above that has it.
        if (!primaryGenre && !listing.value(Field::primaryGenre).is_null()) primaryGenre = listing.value(Field::primaryGenre);
        if (!iconUrl && !listing.value(Field::iconUrl).is_null()) iconUrl = listing.value(Field::iconUrl);
    }
    StoreListing result;
    result.setText(Field::name, names.join(QLatin1Char(' ')));
    result.setText(Field::description, descriptions.join(QStringLiteral("\n\n")));
    result.setText(Field::developer, developers.join(QLatin1Char(' ')));
    Json genreList = Json::array();
    for (const QString &genre : genres) genreList.push_back(genre.toStdString());
    result.set(Field::genres, genreList);
    // When no version has a value, the field is set to null explicitly.
    result.set(Field::primaryGenre, primaryGenre.value_or(Json(nullptr)));
    result.set(Field::iconUrl, iconUrl.value_or(Json(nullptr)));
    return result.toMap();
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
        // Treats a missing and an empty text alike, so empty pieces never reach the lists and
        // leave no stray separators in the joined result.
        auto nonEmpty = [&fields](const char *key) -> std::optional<QString> {
            auto text = JsonMapReader::textIn(fields, key);
            if (!text || text->isEmpty()) return std::nullopt;
            return text;
        };
        if (auto t = nonEmpty("playTitle")) addOnce(titles, *t);
        // Short descriptions and subtitles share one list, as do full descriptions and promotional
        // texts further down, so the result has one field for both stores' texts.
        if (auto t = nonEmpty("playShortDescription")) addOnce(subtitles, *t);
        if (auto t = nonEmpty("playFullDescription")) addOnce(descriptions, *t);
        if (auto t = nonEmpty("asoSubtitle")) addOnce(subtitles, *t);
        // Keywords are split at commas and trimmed before the duplicate check, so "chess,
        // clock,,chess" adds chess and clock once each, across all versions too.
        if (auto t = JsonMapReader::textIn(fields, "asoKeywords")) {
            for (const QString &piece : t->split(QLatin1Char(','))) {
                const QString keyword = piece.trimmed();
                if (!keyword.isEmpty()) addOnce(keywords, keyword);
            }
        }
        if (auto t = nonEmpty("asoPromotionalText")) addOnce(descriptions, *t);
    }
    // The values must follow the order of the fields in AggregatedAsoFields. Keywords are joined
    // by commas again, so the result has the same form as the stored text.
    return AggregatedAsoFields{keywords.join(QLatin1Char(',')), descriptions.join(QLatin1Char('\n')),
                               subtitles.join(QLatin1Char('\n')), titles.join(QLatin1Char(' '))};
}
