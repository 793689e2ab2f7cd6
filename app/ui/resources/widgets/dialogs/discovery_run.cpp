/*
 * Runs a keyword scan as a state machine that reports its progress through signals. start() takes
 * a given bulk list or gathers candidates per country in a coroutine; the countries are then
 * scanned one after another, with each stream's events going through handleEvent and its end
 * starting the next country. Retries wait in a queue of their own until the country scans are over
 * and then run in batches by country. All streams share one pause gate. Queues and batches refer
 * to items by their index in m_items, so the list must not be reordered while a scan runs.
 */
#include "resources/widgets/dialogs/discovery_run.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "utils/detached.h"

#include <QPointer>

#include <cmath>

namespace {

// Keeps a worker count usable as a divisor and as a list size when the preference is zero or
// negative.
int atLeastOne(int value) { return value < 1 ? 1 : value; }

} // namespace

DiscoveryRun::DiscoveryRun(KeywordDiscoveryDialog::Arguments arguments, QObject *parent)
    : QObject(parent), m_args(std::move(arguments)), m_gate(new PauseController(this))
{
}

DiscoveryRun::~DiscoveryRun() { dispose(); }

// Shares a budget of 1200 keywords among the countries, within 20 to 150 each. Up to 8 countries
// get the full 150, 10 get 120, and from 60 on each gets 20, so 100 countries come to 2000 in
// total. The early return also keeps a count of zero away from the division.
int DiscoveryRun::candidatesPerCountry(int countries)
{
    if (countries <= 1) {
        return 150;
    }
    return std::clamp(1200 / countries, 20, 150);
}

// Read anew for each stream, so changed preferences apply from the next country or retry batch.
// The literal values stand in when a function of the table is empty.
AsoService::PoolOptions DiscoveryRun::poolOptions() const
{
    DialogServices &s = DialogServices::current();
    AsoService::PoolOptions options;
    options.workerCount = atLeastOne(s.workerCount ? s.workerCount() : 4);
    options.maxRetries = s.maxRetries ? s.maxRetries() : 5;
    options.keywordPause = std::chrono::seconds(s.keywordPauseSeconds ? s.keywordPauseSeconds() : 8);
    options.workerStagger = std::chrono::seconds(s.workerStaggerSeconds ? s.workerStaggerSeconds() : 3);
    return options;
}

bool DiscoveryRun::isExisting(const Item &item) const
{
    return m_args.existingKeywords.value(item.country).contains(item.keyword);
}

QList<int> DiscoveryRun::foundItems() const
{
    QList<int> found;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).state == ScanState::found) {
            found.append(i);
        }
    }
    return found;
}

QList<int> DiscoveryRun::newFoundItems() const
{
    QList<int> found;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).state == ScanState::found && !isExisting(m_items.at(i))) {
            found.append(i);
        }
    }
    return found;
}

// The selection is stored by keyword and country, not by index, so repeated rows with the same
// pair are all returned once one of them is selected.
QList<int> DiscoveryRun::selectedItems() const
{
    QList<int> selected;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_selectedKeys.contains(m_items.at(i).key()) && !isExisting(m_items.at(i))) {
            selected.append(i);
        }
    }
    return selected;
}

// Counts the pause plus one second per keyword, divides by the workers and rounds up to minutes.
// With a pause of 8, 4 workers and 300 items that is 9 * 300 / 4 = 675 seconds, or 11.25 minutes,
// giving 12. Finished items count too, so this estimates the whole run and not the time left.
int DiscoveryRun::estimatedMinutes() const
{
    DialogServices &s = DialogServices::current();
    const int pause = s.keywordPauseSeconds ? s.keywordPauseSeconds() : 8;
    const int workers = atLeastOne(s.workerCount ? s.workerCount() : 4);
    return int(std::ceil(double(pause + 1) * double(m_items.size()) / double(workers) / 60.0));
}

// Counted afresh from the states and not incremented, because a retry puts a finished item back to
// pending and the count must then fall.
void DiscoveryRun::recount()
{
    int done = 0;
    for (const Item &item : m_items) {
        done += item.state == ScanState::found || item.state == ScanState::missed || item.state == ScanState::failed;
    }
    m_doneCount = done;
}

// Sizes the list only while it is empty. Later calls clear the entries and keep the length,
// including any growth from handleEvent.
void DiscoveryRun::emptySlots()
{
    if (m_workerSlots.isEmpty()) {
        m_workerSlots.resize(atLeastOne(DialogServices::current().workerCount ? DialogServices::current().workerCount()
                                                                               : 4));
    }
    for (auto &slot : m_workerSlots) {
        slot.reset();
    }
}

// Gives -1 for an unknown pair. If a keyword sits at 3 and 7 for one country, its events go to 3
// until that item is finished, then to 7; once both are finished, 3 is returned again. first() is
// valid because an entry is created only together with an appended index.
int DiscoveryRun::indexFor(const QString &keyword, const QString &country) const
{
    auto it = m_indexByKey.constFind(keyword + QLatin1Char(':') + country);
    if (it == m_indexByKey.constEnd()) {
        return -1;
    }
    // With repeated keywords (a bulk list may hold them), the first unfinished one takes the event.
    for (int index : *it) {
        const ScanState state = m_items.at(index).state;
        if (state == ScanState::pending || state == ScanState::scanning) {
            return index;
        }
    }
    return it->first();
}

// Announces the row alone; changed() is left to the caller, so a loop over many items can send it
// once at the end.
void DiscoveryRun::setState(int index, ScanState state)
{
    m_items[index].state = state;
    emit itemChanged(index);
}

// Further calls return at once while m_started is set. The rest resets the run's state before
// either source of keywords is used.
void DiscoveryRun::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_retrySubscription) {
        m_retrySubscription->cancel();
        m_retrySubscription.reset();
    }
    m_retryQueue.clear();
    m_countryScanActive = false;
    for (const auto &subscription : m_subscriptions) {
        subscription->cancel();
    }
    m_subscriptions.clear();
    // Opens the gate in case the run was paused before it started; the workers would otherwise be
    // held from the beginning.
    m_gate->resume();

    m_phase = m_args.bulkKeywords ? Phase::scanning : Phase::fetching;
    m_paused = false;
    m_items.clear();
    m_indexByKey.clear();
    m_doneCount = 0;
    m_currentIndex = -1;
    m_selectedKeys.clear();
    m_messageKey.reset();
    m_candidateCap = 0;
    m_limited = false;
    emptySlots();
    // Shows the empty list and the new phase right away. A second itemsReset follows once the
    // items are known.
    emit itemsReset();
    emit changed();

    if (!m_args.bulkKeywords) {
        spawnDetached(startNormal());
        return;
    }
    // A bulk run scans only the first country given, or "us" when the list is empty.
    const QString country = m_args.countries.value(0, QStringLiteral("us"));
    QSet<QString> existing;
    for (const QString &keyword : m_args.existingKeywords.value(country)) {
        existing.insert(keyword.toLower());
    }
    // Drops keywords that exist already, ignoring case. Order and repetitions of the bulk list are
    // kept, which is why the index maps a key to several positions.
    QStringList kept;
    for (const QString &keyword : *m_args.bulkKeywords) {
        if (!existing.contains(keyword.toLower())) {
            kept.append(keyword);
        }
    }
    for (const QString &keyword : kept) {
        Item item;
        item.keyword = keyword;
        item.country = country;
        // The size before the append is the new item's index, so these two lines must keep their
        // order.
        m_indexByKey[item.key()].append(int(m_items.size()));
        m_items.append(item);
    }
    emit itemsReset();
    emit changed();
    startScanForCountry(country, kept);
}

// Collects the items of all countries in a local list and publishes them together, so no
// half-filled list is shown while candidates are still being gathered.
QCoro::Task<void> DiscoveryRun::startNormal()
{
    // The run can be deleted while the coroutine is suspended. No member may be touched after a
    // co_await until this pointer and m_disposed have been checked.
    QPointer<DiscoveryRun> self(this);
    const int cap = candidatesPerCountry(int(m_args.countries.size()));
    bool limited = false;
    QList<Item> items;
    // The frame's own copy keeps the loop over the countries valid even if the run is deleted
    // during a wait.
    const KeywordDiscoveryDialog::Arguments args = m_args;
    for (const QString &country : args.countries) {
        try {
            AsoService::CandidateOptions options;
            if (args.seedKeywords) {
                options.trackedKeywords = QStringList(args.seedKeywords->begin(), args.seedKeywords->end());
            }
            options.appName = args.appName;
            // A country without an entry leaves the option at its default instead of passing an
            // empty value; the other per-country fields are treated the same way.
            if (args.keywordFields.contains(country)) {
                options.keywordField = args.keywordFields.value(country);
            }
            options.country = country;
            if (args.usFallbackFields && args.usFallbackFields->contains(country)) {
                options.extraAsoFields = args.usFallbackFields->value(country);
            }
            if (args.storeMetadata && args.storeMetadata->contains(country)) {
                options.regionMetadata = args.storeMetadata->value(country);
            }
            options.platform = args.platform;
            if (args.longTexts.contains(country)) {
                options.promotionalText = args.longTexts.value(country);
            }
            if (args.subtitles.contains(country)) {
                options.subtitle = args.subtitles.value(country);
            }
            auto extracting = DialogServices::current().extractCandidates(options);
            const QStringList candidates = co_await std::move(extracting);
            if (!self || self->m_disposed) {
                co_return;
            }
            QSet<QString> existing;
            for (const QString &keyword : args.existingKeywords.value(country)) {
                existing.insert(keyword.toLower());
            }
            QStringList fresh;
            for (const QString &candidate : candidates) {
                if (!existing.contains(candidate.toLower())) {
                    fresh.append(candidate);
                }
            }
            // The cap applies after the existing keywords are removed. With a cap of 150, 180
            // candidates of which 40 exist leave 140 and do not count as limited.
            if (fresh.size() > cap) {
                limited = true;
            }
            for (const QString &candidate : fresh.mid(0, cap)) {
                Item item;
                item.keyword = candidate;
                item.country = country;
                items.append(item);
            }
        } catch (...) {
            // A country whose candidates cannot be built adds nothing.
        }
        // Checked again here because an exception from the awaited task skips the check inside the
        // try block.
        if (!self || self->m_disposed) {
            co_return;
        }
    }
    if (items.isEmpty()) {
        m_phase = Phase::done;
        m_messageKey = QStringLiteral("discovery_no_keywords");
        emit changed();
        co_return;
    }
    m_phase = Phase::scanning;
    m_items = items;
    m_indexByKey.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        m_indexByKey[m_items.at(i).key()].append(i);
    }
    m_candidateCap = cap;
    m_limited = limited;
    // Queues the countries in the order of the arguments. One without keywords gets no entry, so
    // no stream is opened for it.
    for (const QString &country : args.countries) {
        QStringList keywords;
        for (const Item &item : m_items) {
            if (item.country == country) {
                keywords.append(item.keyword);
            }
        }
        if (!keywords.isEmpty()) {
            m_countryQueue.append({country, keywords});
        }
    }
    emit itemsReset();
    emit changed();
    scanNextCountryInQueue();
}

// Decides what follows when a stream has ended: first the remaining countries, then the waiting
// retries, and only then the done phase.
void DiscoveryRun::scanNextCountryInQueue()
{
    if (!m_countryQueue.isEmpty()) {
        const auto [country, keywords] = m_countryQueue.takeFirst();
        startScanForCountry(country, keywords);
        return;
    }
    // Cleared before the retries are looked at, because from here on retryKeyword has to start its
    // batches itself. The phase stays scanning while retries remain; finishBatch ends it.
    m_countryScanActive = false;
    if (!m_retryQueue.isEmpty()) {
        processRetryQueue();
        return;
    }
    emptySlots();
    m_phase = Phase::done;
    emit changed();
}

void DiscoveryRun::startScanForCountry(const QString &country, const QStringList &keywords)
{
    m_countryScanActive = true;
    auto stream = DialogServices::current().discover(m_args.storeAppId, keywords, country, m_args.platform,
                                                     poolOptions(), m_gate);
    // Kept so that stop() and dispose() can cancel the stream.
    m_subscriptions.append(stream);
    QPointer<DiscoveryRun> self(this);
    stream->listen([self, country](const DiscoverEvent &event) {
        if (self) {
            self->handleEvent(event, country);
        }
    },
                   [self, country] {
                       if (!self) {
                           return;
                       }
                       for (int i = 0; i < self->m_items.size(); ++i) {
                           const Item &item = self->m_items.at(i);
                           // Items the stream ended without finishing count as missed. One that
                           // waits for a retry is pending on purpose and is left alone, or it
                           // would show as missed before its batch has run.
                           if (item.country == country && !self->m_retryQueue.contains(i) &&
                               (item.state == ScanState::pending || item.state == ScanState::scanning)) {
                               self->setState(i, ScanState::missed);
                           }
                       }
                       self->emptySlots();
                       emit self->changed();
                       self->scanNextCountryInQueue();
                   });
}

void DiscoveryRun::handleEvent(const DiscoverEvent &event, const QString &country)
{
    // An event without a keyword concerns only a worker; with -1 it changes its slot but no item.
    const int index = event.keyword.isEmpty() ? -1 : indexFor(event.keyword, country);
    const QString key = event.keyword + QLatin1Char(':') + country;
    // The engine names its workers by index; a slot list shorter than the index grows to fit.
    if (event.workerIndex >= 0 && event.workerIndex >= m_workerSlots.size()) {
        m_workerSlots.resize(event.workerIndex + 1);
    }
    const bool validSlot = event.workerIndex >= 0;
    // A status event reports work in progress. It updates the slot, the item and the waiting mark,
    // then returns before the recount, as nothing has finished.
    if (event.isStatus) {
        if (validSlot) {
            WorkerState slot;
            slot.keyword = event.keyword;
            slot.country = country;
            slot.phase = event.isWaiting ? WorkerPhase::waiting : WorkerPhase::fetching;
            slot.since = Timestamp::now();
            slot.seconds = event.seconds;
            m_workerSlots[event.workerIndex] = slot;
        }
        if (index >= 0) {
            m_currentIndex = index;
            // Set directly and not through setState, so that itemChanged goes out only after the
            // waiting mark below has been updated as well.
            m_items[index].state = ScanState::scanning;
        }
        if (event.isWaiting) {
            m_waitingKeys.insert(key);
        } else {
            m_waitingKeys.remove(key);
        }
        if (index >= 0) {
            emit itemChanged(index); // the waiting mark changed with the state
        }
        emit changed();
        return;
    }
    if (validSlot) {
        m_workerSlots[event.workerIndex].reset();
    }
    m_waitingKeys.remove(key);
    if (index >= 0) {
        Item &item = m_items[index];
        // A failure is tested first, so it wins over a result that is absent too. Without a
        // failure, no result means missed.
        if (event.failed) {
            item.state = ScanState::failed;
        } else if (!event.result) {
            item.state = ScanState::missed;
        } else {
            // A rank below 1 means the app was not found: rank 12 gives found, rank 0 gives
            // missed. Popularity, difficulty and competitors are kept in both cases.
            item.state = event.result->rank >= 1 ? ScanState::found : ScanState::missed;
            item.rank = event.result->rank;
            item.popularity = event.result->popularity;
            item.difficulty = event.result->difficulty;
            item.competitors = event.result->competitors;
        }
        emit itemChanged(index);
    }
    recount();
    emit changed();
    // Depends on the store ids and not on the rank, so a keyword the app does not rank for is
    // posted as well.
    if (event.result && !event.result->ids.isEmpty() && DialogServices::current().postDiscoveryResult) {
        DialogServices::current().postDiscoveryResult(event.result->keyword, country, event.result->popularity,
                                                      event.result->difficulty, m_args.platform, event.result->ids);
    }
    // Sent last, when the item, the counts and the posting are all dealt with.
    emit resultHandled();
}

// Puts an item back to pending and queues it. An index that is out of range or already queued is
// ignored. A finished run returns to the scanning phase.
void DiscoveryRun::retryKeyword(int index)
{
    if (index < 0 || index >= m_items.size() || m_retryQueue.contains(index)) {
        return;
    }
    Item &item = m_items[index];
    item.state = ScanState::pending;
    item.rank = 0;
    item.popularity = 0;
    item.difficulty = 0;
    m_retryQueue.append(index);
    recount();
    m_phase = Phase::scanning;
    emit itemChanged(index);
    emit changed();
    // During a country scan the item just waits; scanNextCountryInQueue picks it up later. If a
    // retry batch is running, processRetryQueue returns at once and finishBatch takes the item
    // next.
    if (!m_countryScanActive) {
        processRetryQueue();
    }
}

// Runs one batch at a time, made of all queued items that share the first one's country. A queue
// of 2 (us), 5 (de), 7 (us) gives the batch 2, 7 and leaves 5 for the next round. The position
// advances only when nothing is removed, as removeAt moves the next entry into its place.
void DiscoveryRun::processRetryQueue()
{
    if (m_retrySubscription || m_retryQueue.isEmpty()) {
        return;
    }
    const QString country = m_items.at(m_retryQueue.first()).country;
    QList<int> batch;
    QStringList keywords;
    for (int i = 0; i < m_retryQueue.size();) {
        const int index = m_retryQueue.at(i);
        if (m_items.at(index).country == country) {
            batch.append(index);
            keywords.append(m_items.at(index).keyword);
            m_retryQueue.removeAt(i);
        } else {
            ++i;
        }
    }
    auto stream = DialogServices::current().discover(m_args.storeAppId, keywords, country, m_args.platform,
                                                     poolOptions(), m_gate);
    m_retrySubscription = stream;
    QPointer<DiscoveryRun> self(this);
    stream->listen([self, country](const DiscoverEvent &event) {
        if (self) {
            self->handleEvent(event, country);
        }
    },
                   [self, batch] {
                       if (self) {
                           self->finishBatch(batch, ScanState::missed);
                       }
                   });
}

// The batch comes by value, so it does not depend on the listener's copy, which may be freed with
// the subscription.
void DiscoveryRun::finishBatch(QList<int> batch, ScanState state)
{
    // Has to come before processRetryQueue, which refuses to start while a retry subscription is
    // set.
    m_retrySubscription.reset();
    emptySlots();
    for (int index : batch) {
        const ScanState current = m_items.at(index).state;
        // Only items without an outcome get the given state; results that arrived during the batch
        // stand.
        if (current == ScanState::pending || current == ScanState::scanning) {
            setState(index, state);
        }
    }
    recount();
    // With more retries waiting the phase stays scanning, so the run does not appear finished
    // between two batches.
    if (m_retryQueue.isEmpty()) {
        m_phase = Phase::done;
    }
    emit changed();
    if (!m_retryQueue.isEmpty()) {
        processRetryQueue();
    }
}

// The shared gate is what holds the workers; the slots are only marked to show it. Empty slots
// stay empty.
void DiscoveryRun::pause()
{
    m_gate->pause();
    m_paused = true;
    for (auto &slot : m_workerSlots) {
        if (slot) {
            slot->phase = WorkerPhase::paused;
        }
    }
    emit changed();
}

void DiscoveryRun::resume()
{
    m_gate->resume();
    m_paused = false;
    for (auto &slot : m_workerSlots) {
        if (slot && slot->phase == WorkerPhase::paused) {
            // The phase before the pause is not remembered, so the slot shows waiting until the
            // worker's next status event. Its time restarts now, which leaves the paused time out.
            slot->phase = WorkerPhase::waiting;
            slot->since = Timestamp::now();
        }
    }
    emit changed();
}

// Ends the run early but keeps the results so far: finished items stay as they are and unfinished
// ones become missed.
void DiscoveryRun::stop()
{
    // Opened before the streams are cancelled, so that no worker is left held at the gate.
    m_gate->resume();
    // Cancelling a run's stream stops its workers: none of them starts another store request.
    for (const auto &subscription : m_subscriptions) {
        subscription->cancel();
    }
    m_subscriptions.clear();
    if (m_retrySubscription) {
        m_retrySubscription->cancel();
        m_retrySubscription.reset();
    }
    // Both queues are emptied so that nothing is left for a later step to start.
    m_retryQueue.clear();
    m_countryQueue.clear();
    m_countryScanActive = false;
    m_phase = Phase::done;
    m_paused = false;
    emptySlots();
    for (int i = 0; i < m_items.size(); ++i) {
        const ScanState state = m_items.at(i).state;
        if (state == ScanState::pending || state == ScanState::scanning) {
            setState(i, ScanState::missed);
        }
    }
    recount();
    m_waitingKeys.clear();
    emit changed();
}

// Only found and missed items that do not exist yet can be selected; pending, scanning and failed
// ones are ignored.
void DiscoveryRun::toggleSelected(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    const Item &item = m_items.at(index);
    if ((item.state != ScanState::found && item.state != ScanState::missed) || isExisting(item)) {
        return;
    }
    // remove() returns false when the key was not selected, so one call both deselects and tells
    // whether to select.
    if (!m_selectedKeys.remove(item.key())) {
        m_selectedKeys.insert(item.key());
    }
    emit itemChanged(index);
    emit changed();
}

// Runs from the destructor at the latest and does nothing the second time. Unlike stop() it sends
// no signals and leaves the items as they are. The flag also ends startNormal after its current
// wait. The gate is a child of this object and is deleted only in the QObject destructor, so it
// still exists here.
void DiscoveryRun::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_gate->dispose();
    for (const auto &subscription : m_subscriptions) {
        subscription->cancel();
    }
    m_subscriptions.clear();
    if (m_retrySubscription) {
        m_retrySubscription->cancel();
        m_retrySubscription.reset();
    }
}
