/*
 * Turns typed text into store hits for a picker. onSearchChanged() records the query and starts
 * the timer, whose timeout calls search(); that resets the visible state and starts runSearch(),
 * which awaits fetch() and writes the outcome back. fetch() picks its service call through
 * routeFor(). The members are the shared state, and changed() tells listeners to read them again.
 * m_sequence and m_query together decide whether a reply still counts.
 */
#include "resources/widgets/dialogs/app_picker_search.h"
#include "services/errors/error_text.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QPointer>
#include <QRegularExpression>

AppPickerSearch::AppPickerSearch(QString country, StorePlatform platform, QObject *parent)
    : QObject(parent), m_country(std::move(country)), m_platform(platform)
{
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, [this] { search(m_pendingText); });
}

// For a store other than Android the order is digits, dotted identifier, then free text: "12345"
// gives appStoreId, "com.foo.bar" gives appStoreBundle, and "my app 2.0" gives appStoreSearch
// because the pattern allows no spaces. The patterns are anchored, so the whole query has to
// match.
AppPickerSearch::Route AppPickerSearch::routeFor(StorePlatform platform, const QString &q)
{
    if (platform == StorePlatform::android) {
        return StorePlatform::looksLikePackageName(q) ? Route::playPackage : Route::playSearch;
    }
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("\\d+")));
    static const QRegularExpression bundle(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9][a-zA-Z0-9._-]*\\.[a-zA-Z0-9][a-zA-Z0-9._-]*")));
    if (digits.match(q).hasMatch()) {
        return Route::appStoreId;
    }
    if (q.contains(QLatin1Char('.')) && bundle.match(q).hasMatch()) {
        return Route::appStoreBundle;
    }
    return Route::appStoreSearch;
}

void AppPickerSearch::onSearchChanged(const QString &text)
{
    m_debounce.stop();
    // m_query changes at once, before the wait ends, so a reply to the previous text is already
    // recognised as outdated while the timer runs.
    m_query = text.trimmed();
    if (m_query.size() >= 2) {
        m_pendingText = text;
        m_debounce.start(Motion::searchDebounce(debounceMs));
        return;
    }
    // A query too short: no hits, nothing selected, and a search still running is given up
    // (its answer would no longer match), so its spinner stops too.
    ++m_sequence;
    m_results.clear();
    m_selected.reset();
    m_loading = false;
    m_foundNothing = false;
    emit changed();
}

// Expects the text last given to onSearchChanged(): runSearch() drops hits whose trimmed text
// differs from m_query. Old results stay in place until the new ones arrive.
void AppPickerSearch::search(const QString &text)
{
    const int sequence = ++m_sequence;
    m_loading = true;
    m_error.reset();
    m_selected.reset();
    m_foundNothing = false;
    emit changed();
    spawnDetached(runSearch(sequence, text.trimmed()));
}

QCoro::Task<QList<AppSearchResult>> AppPickerSearch::fetch(QString q)
{
    DialogServices &services = DialogServices::current();
    switch (routeFor(m_platform, q)) {
    // Text shaped like a package name may still be an ordinary term, so a lookup without a hit
    // goes on to a term search.
    case Route::playPackage: {
        auto lookup = services.lookupPlayApp(q, m_country);
        const std::optional<AppSearchResult> hit = co_await std::move(lookup);
        if (hit) {
            co_return QList<AppSearchResult>{*hit};
        }
        auto fallback = DialogServices::current().searchPlayApps(q, m_country);
        co_return co_await std::move(fallback);
    }
    case Route::playSearch: {
        auto found = services.searchPlayApps(q, m_country);
        co_return co_await std::move(found);
    }
    case Route::appStoreId: {
        auto lookup = services.lookupApp(q);
        const std::optional<AppSearchResult> hit = co_await std::move(lookup);
        // A miss ends here with an empty list; unlike the Play lookup, there is no second try as a
        // term.
        co_return hit ? QList<AppSearchResult>{*hit} : QList<AppSearchResult>();
    }
    case Route::appStoreBundle: {
        auto lookup = services.lookupByBundleId(q);
        const std::optional<AppSearchResult> hit = co_await std::move(lookup);
        co_return hit ? QList<AppSearchResult>{*hit} : QList<AppSearchResult>();
    }
    case Route::appStoreSearch:
        break;
    }
    auto found = services.searchApps(q);
    co_return co_await std::move(found);
}

QCoro::Task<void> AppPickerSearch::runSearch(int sequence, QString q)
{
    QPointer<AppPickerSearch> self(this);
    QList<AppSearchResult> hits;
    std::optional<QString> failure;
    try {
        auto fetching = fetch(q);
        hits = co_await std::move(fetching);
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // Only the latest search of a dialog that is still open may change what it shows.
    if (!self || self->m_closed || sequence != self->m_sequence) {
        co_return;
    }
    if (failure) {
        self->m_error = translate(QStringLiteral("dialog_search_failed")) + QStringLiteral(": ") + *failure;
        self->m_loading = false;
        emit self->changed();
        co_return;
    }
    // The number alone is not enough: after "abc" becomes "abcd", m_sequence stays the same until
    // the timer fires. A reply for "abc" in that gap stops here, and loading stays on for the
    // search to come.
    if (self->m_query != q) {
        co_return;
    }
    self->m_results = hits;
    self->m_loading = false;
    self->m_foundNothing = hits.isEmpty();
    // A single hit is selected without a click.
    if (hits.size() == 1) {
        self->m_selected = hits.first();
    }
    emit self->changed();
}

void AppPickerSearch::select(int index)
{
    if (index < 0 || index >= m_results.size()) {
        return;
    }
    m_selected = m_results.at(index);
    emit changed();
}

// Matches by trackId, since m_selected is a copy. A row picked from the old results during a
// search may be absent from the new ones, which gives -1.
int AppPickerSearch::selectedIndex() const
{
    if (!m_selected) {
        return -1;
    }
    for (int i = 0; i < m_results.size(); ++i) {
        if (m_results.at(i).trackId == m_selected->trackId) {
            return i;
        }
    }
    return -1;
}
