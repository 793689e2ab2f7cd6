/*
 * Collects what a keyword discovery reads about one application. An advanced run first asks the
 * backend for the tracked keywords as seeds; then the countries are handled one after the other,
 * stored data before any store lookup. A request that fails with a standard exception is logged
 * and noted in the result, and the gathering goes on with the next step.
 */
#include "routes/application_detail/discovery_inputs.h"

#include "data/store_listing.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "utils/outside_text.h"

#include <QDebug>

namespace {

bool filledText(const StoreListing &listing, StoreListing::Field field) { return !listing.textOrEmpty(field).isEmpty(); }

} // namespace

QStringList DiscoveryInputGathering::countriesFor(const Application &application,
                                                  const std::optional<QString> &selectedCountry)
{
    // The selected country wins even when the application does not list it, and the "us" default
    // keeps the result from being empty.
    if (selectedCountry) return {*selectedCountry};
    if (application.countries().isEmpty()) return {QStringLiteral("us")};
    return application.countries();
}

QCoro::Task<DiscoveryInputs> DiscoveryInputGathering::gather(Application app, std::optional<QString> selectedCountry,
                                                             bool advanced) const
{
    // Copies: the screen that asked may be gone when a request comes back.
    const Services services = m_services;
    DiscoveryInputs in;
    if (advanced) {
        // An advanced run hands over a set even when there is no endpoint or the request fails; a
        // plain run leaves the optional unset, so the two can be told apart.
        QSet<QString> seeds;
        if (services.rankEndpoint) {
            try {
                KeywordRankGetAllOptions options;
                options.applicationId = app.id();
                auto request = services.rankEndpoint->getAllRanks(options);
                const std::vector<KeywordRank> ranks = co_await std::move(request);
                for (const KeywordRank &rank : ranks) {
                    // Lower-casing makes "Chess" in one country and "chess" in another a single
                    // seed.
                    const QString text = rank.keyword().toLower();
                    if (!text.isEmpty()) seeds.insert(text);
                }
            } catch (const std::exception &error) {
                qWarning().noquote() << "Keyword discovery: the tracked keywords could not be read:"
                                     << outside_text::forLog(QString::fromUtf8(error.what()));
                in.seedsFailed = true;
            }
        }
        in.seedKeywords = seeds;
    }

    in.countries = countriesFor(app, selectedCountry);
    const bool ios = app.platform() == StorePlatform::ios;
    for (const QString &country : std::as_const(in.countries)) {
        // The country gets an entry even when there is no keyword service or nothing is tracked.
        in.existingKeywords.insert(country, services.keywords ? services.keywords->getKeywordsForApplication(app.id(), country)
                                                              : QStringList());
        AppVersionService::AggregatedAsoFields fields;
        if (services.versions) fields = services.versions->getAggregatedAsoFields(app.id(), country);
        in.subtitles.insert(country, fields.subtitles);
        // The keyword field is kept for the App Store only; elsewhere the entry is an empty
        // string.
        in.keywordFields.insert(country, ios ? fields.keywords : QString());
        QStringList longParts;
        // Off the App Store, the title "Chess" and the description "Play now" become two lines of
        // one text; on the App Store only the description goes in.
        if (!ios && !fields.titles.isEmpty()) longParts << fields.titles;
        if (!fields.descriptions.isEmpty()) longParts << fields.descriptions;
        in.longTexts.insert(country, longParts.join(u'\n'));
        // The US is left out because it would be its own fallback. Another country gets an entry
        // only when the US subtitles or keywords hold some text.
        if (ios && country != u"us" && services.versions) {
            const AppVersionService::AggregatedAsoFields us =
                services.versions->getAggregatedAsoFields(app.id(), QStringLiteral("us"));
            if (!us.subtitles.isEmpty() || !us.keywords.isEmpty())
                in.usFallbackFields.insert(country, Json{{"asoSubtitle", us.subtitles.toStdString()},
                                                         {"asoKeywords", us.keywords.toStdString()}});
        }
        const Json stored =
            services.versions ? services.versions->getAggregatedRegionMetadata(app.id(), country) : Json::object();
        const StoreListing storedListing = StoreListing::fromMap(stored);
        // A stored listing with a name or a description is enough and spares the store request;
        // one with neither is looked up below.
        if (filledText(storedListing, StoreListing::Field::name) || filledText(storedListing, StoreListing::Field::description)) {
            in.storeMetadata.insert(country, stored);
            continue;
        }
        // Without a lookup function the country simply has no listing, which is not noted as a
        // failure.
        if (!services.fetchMetadata) continue;
        try {
            auto lookup = services.fetchMetadata(app.appId(), app.platform(), country);
            const std::optional<Json> looked = co_await std::move(lookup);
            // No answer: the store does not list the application there.
            if (looked && looked->is_object()) in.storeMetadata.insert(country, *looked);
        } catch (const std::exception &error) {
            qWarning().noquote() << "Keyword discovery: the store listing in" << outside_text::forLog(country) << "could not be read:"
                                 << outside_text::forLog(QString::fromUtf8(error.what()));
            // Only an exception puts a country here; an answer that is absent or not an object
            // just leaves it out of storeMetadata.
            in.metadataFailures << country;
        }
    }
    co_return in;
}
