#pragma once

#include "services/stores/store_http.h"
#include "utils/shared_task.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>


// The App Store source of keyword popularity: Apple's search-hints service, with a cache of
// hint answers (one request per prefix and country, shared while in flight by every caller,
// failures dropped) and of computed popularities.
class AppStoreSuggestService : public QObject {
    Q_OBJECT
public:
    explicit AppStoreSuggestService(QObject *parent = nullptr);
    ~AppStoreSuggestService() override;

    static const QUrl &defaultBaseUrl();

    // Where the hints service is reached (https, or loopback http for tests).
    QUrl baseUrl;
    std::chrono::milliseconds requestTimeout{15000};
    qint64 maxBodyBytes = 4 * 1024 * 1024;

    // The storefront id of a lower-case country code, nothing outside the map.
    static std::optional<int> storefrontFor(const QString &country);

    // With a Cancel, a cancelled caller's wait ends with CancelledError: at once when every caller
    // of the prefix gave up (the shared request is then aborted), else when the request it shares
    // with the callers still waiting has answered.
    QCoro::Task<std::optional<QStringList>> hints(QString prefix, QString country,
                                                  std::shared_ptr<store_http::Cancel> cancel = {});
    // Reads the "hints" array of a property list; throws StoreFormatError.
    static QStringList parseHints(const QString &text);
    static QString decodeEntities(const QString &text);

    QCoro::Task<std::optional<int>> popularity(QString term, QString country,
                                               std::shared_ptr<store_http::Cancel> cancel = {});
    void rememberPopularity(const QString &term, const QString &country, int popularity);

    // For tests and the tool: what the caches hold.
    bool hasCachedHints(const QString &country, const QString &prefix) const;
    std::optional<int> cachedPopularity(const QString &term, const QString &country) const;

private:
    // One request of the hints of a prefix in a storefront; none when the service gave no usable answer.
    QCoro::Task<std::optional<QStringList>> fetchHints(QString prefix, int storefront,
                                                       std::shared_ptr<store_http::Cancel> cancel = {});

    // The hint request of one prefix in one country: running, or its successful answer.
    struct HintRequest {
        SharedTask<std::optional<QStringList>> answer;
        std::shared_ptr<store_http::Cancel> abort = std::make_shared<store_http::Cancel>();
        int cancellableWaiters = 0; // callers with a Cancel still waiting
        int steadfastWaiters = 0;   // callers without one: the request runs to its end
    };
    // Drops the request held under the key when it is still that one.
    void forgetHintRequest(const QString &key, const HintRequest *request);

    QHash<QString, std::shared_ptr<HintRequest>> m_hintCache;
    QHash<QString, int> m_popularityCache;
};
