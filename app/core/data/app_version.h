#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>

#include <optional>

// One stored version of an application's store listing: version text, release time, publisher,
// and per country the store metadata and the keyword-relevant store texts.
class AppVersion {
public:
    struct Fields {
        QString id;
        QString applicationId;
        QString versionString;
        Timestamp createdAt;
        std::optional<QString> appDeveloper;
        std::optional<QString> appPrimaryGenre;
        // country code -> map of region-metadata keys to values (a JSON object of objects)
        Json regionMetadata = Json::object();
        // country code -> map of store-text field key to text (a JSON object of objects of texts)
        Json regionAsoFields = Json::object();
        std::optional<Timestamp> releasedAt;
        std::optional<QString> notes;
        QString source = QStringLiteral("automatic"); // "automatic", "manual" or another source name
    };

    struct Changes {
        std::optional<QString> versionString;
        std::optional<QString> appDeveloper;
        std::optional<QString> appPrimaryGenre;
        std::optional<Json> regionMetadata;
        std::optional<Timestamp> releasedAt;
    };

    AppVersion() = default;
    explicit AppVersion(Fields fields) : m(std::move(fields)) {}

    // Lenient about the region maps (entries that aren't maps are dropped), strict about kinds
    // of the text and time keys: throws RecordParseException there.
    static AppVersion fromMap(const Json &map);
    // "id", "applicationId", "versionString", "createdAt", "appDeveloper", "appPrimaryGenre",
    // "regionMetadata", "regionAsoFields", "releasedAt", "notes", "source"; absent values as null.
    Json toMap() const;
    // The store texts are always replaced; the other given fields replace theirs.
    AppVersion copyWith(const Json &regionAsoFields, const Changes &changes) const;
    AppVersion copyWith(const Json &regionAsoFields) const { return copyWith(regionAsoFields, Changes()); }

    // Region store texts normalised as fromMap does: map entries only, every inner key and
    // value in text form.
    static Json normaliseAsoFields(const Json &regions);

    // The store text of one field in one country, empty when there is none.
    QString asoField(const QString &country, const QString &key) const;

    const QString &id() const { return m.id; }
    const QString &applicationId() const { return m.applicationId; }
    const QString &versionString() const { return m.versionString; }
    const Timestamp &createdAt() const { return m.createdAt; }
    const std::optional<QString> &appDeveloper() const { return m.appDeveloper; }
    const std::optional<QString> &appPrimaryGenre() const { return m.appPrimaryGenre; }
    const Json &regionMetadata() const { return m.regionMetadata; }
    const Json &regionAsoFields() const { return m.regionAsoFields; }
    const std::optional<Timestamp> &releasedAt() const { return m.releasedAt; }
    const std::optional<QString> &notes() const { return m.notes; }
    const QString &source() const { return m.source; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
