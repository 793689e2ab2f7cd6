/*
 * Stores tracked keyword records so that they can be found by rank id without a joined string
 * being kept for the lookup. Records sit in m_slots in the order they were first put; m_index is
 * an open-addressed hash table of slot numbers, and m_byApplication lists the slot numbers of each
 * application. put, find and erase hash the id and let probe walk the index. An erased slot stays
 * as a hole, so the other slot numbers remain valid until closeHoles renumbers them all. Every
 * change has to keep the three structures and m_live in step.
 */
#include "services/portfolio/tracked_keyword_store.h"

#include <algorithm>

namespace {

// FNV-1a over the UTF-16 units, fed piece by piece so that a record's parts and its joined rank
// id hash alike.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;

std::uint64_t feed(std::uint64_t hash, QStringView text)
{
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint32_t finish(std::uint64_t hash)
{
    // Spreads the high bits into the low ones that pick the index position.
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 32;
    return std::uint32_t(hash);
}

} // namespace

// Must feed the same characters in the same order as the joined id, separators included; otherwise
// find would start at another position than put did.
std::uint32_t TrackedKeywordStore::hashOf(const TeamTrackedKeyword &record)
{
    const QChar colon(u':');
    std::uint64_t hash = feed(kHashStart, record.applicationId());
    hash = feed(hash, QStringView(&colon, 1));
    hash = feed(hash, record.keyword());
    hash = feed(hash, QStringView(&colon, 1));
    return finish(feed(hash, record.country()));
}

std::uint32_t TrackedKeywordStore::hashOf(QStringView rankId) { return finish(feed(kHashStart, rankId)); }

bool TrackedKeywordStore::sameId(const TeamTrackedKeyword &record, QStringView rankId)
{
    const qsizetype a = record.applicationId().size();
    const qsizetype k = record.keyword().size();
    // Checked first because the accesses below rely on it to stay in range. For "app", "vpn" and
    // "us" the id has 3 + 3 + 2 + 2 = 10 units, with colons at 3 and 7 and the country from 8.
    if (rankId.size() != a + k + record.country().size() + 2) return false;
    return rankId.at(a) == u':' && rankId.at(a + 1 + k) == u':' && rankId.first(a) == record.applicationId()
        && rankId.sliced(a + 1, k) == record.keyword() && rankId.sliced(a + k + 2) == record.country();
}

bool TrackedKeywordStore::sameId(const TeamTrackedKeyword &a, const TeamTrackedKeyword &b)
{
    // With equal part lengths the colons fall at the same places, so the ids are equal exactly
    // when the parts are.
    if (a.applicationId().size() == b.applicationId().size() && a.keyword().size() == b.keyword().size()
        && a.country().size() == b.country().size()) {
        return a.keyword() == b.keyword() && a.applicationId() == b.applicationId() && a.country() == b.country();
    }
    // Parts holding ":" can join to the same id from parts of other lengths.
    return a.applicationId().size() + a.keyword().size() + a.country().size()
            == b.applicationId().size() + b.keyword().size() + b.country().size()
        && sameId(a, b.rankId());
}

// Gives the position of the matching entry or, if there is none, of the empty one where it would
// go. The index must not be empty and its size must be a power of two, as the mask replaces a
// modulo: hash 37 in 32 positions starts at 5. The walk ends because at least half of the
// positions are free.
template <typename Same>
std::size_t TrackedKeywordStore::probe(std::uint32_t hash, Same &&same) const
{
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
        const std::uint32_t slot = m_index[position];
        if (slot == kEmpty) return position;
        // Different ids can share a hash, so it only spares most comparisons; `same` decides.
        if (m_slots[slot].hash == hash && same(m_slots[slot].record)) return position;
    }
}

void TrackedKeywordStore::clear()
{
    m_slots.clear();
    m_index.clear();
    m_byApplication.clear();
    m_live = 0;
}

void TrackedKeywordStore::reserve(std::size_t count)
{
    m_slots.reserve(count);
    if (m_index.size() < 2 * count) growIndex(count);
}

void TrackedKeywordStore::growIndex(std::size_t records)
{
    // Doubles until at most half the positions are taken: 20 records give 64. The size can also
    // come out smaller than before, as after closeHoles.
    std::size_t size = 16;
    while (size < 2 * records) size *= 2;
    m_index.assign(size, kEmpty);
    const std::size_t mask = size - 1;
    for (std::uint32_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!m_slots[slot].live) continue;
        // The stored hash is enough, and no comparison is needed, since live records have distinct
        // ids.
        std::size_t position = m_slots[slot].hash & mask;
        while (m_index[position] != kEmpty) position = (position + 1) & mask;
        m_index[position] = slot;
    }
}

// Returns true for a new record, false when one with the same id was replaced in its slot, which
// keeps its place in the order.
bool TrackedKeywordStore::put(TeamTrackedKeyword record)
{
    // Counts holes as well as live records, and runs before probe, which needs a nonempty index.
    // Passing the present size doubles it: 32 positions serve 16 slots, and the next put makes 64.
    if (m_index.size() < 2 * (m_slots.size() + 1)) growIndex(std::max<std::size_t>(16, m_index.size()));
    const std::uint32_t hash = hashOf(record);
    const std::size_t position = probe(hash, [&record](const TeamTrackedKeyword &held) { return sameId(held, record); });
    if (const std::uint32_t slot = m_index[position]; slot != kEmpty) {
        Slot &held = m_slots[slot];
        // One id can come from different parts: "a:b" with "c" and "a" with "b:c" both join to
        // "a:b:c" before the country. The slot then moves to the other application's list.
        if (held.record.applicationId() != record.applicationId()) {
            removeFromApplication(held.record.applicationId(), slot);
            m_byApplication[record.applicationId()].push_back(slot);
        }
        held.record = std::move(record);
        return false;
    }
    const auto slot = std::uint32_t(m_slots.size());
    m_index[position] = slot;
    // Has to come before the push_back below, which moves the record away.
    m_byApplication[record.applicationId()].push_back(slot);
    m_slots.push_back(Slot{std::move(record), hash, true});
    ++m_live;
    return true;
}

// The pointer leads into a slot, so a later put or erase may change or move the record; copy what
// is needed first. Letter case counts in the match.
const TeamTrackedKeyword *TrackedKeywordStore::find(QStringView rankId) const
{
    if (m_index.empty()) return nullptr;
    const std::size_t position =
        probe(hashOf(rankId), [rankId](const TeamTrackedKeyword &held) { return sameId(held, rankId); });
    const std::uint32_t slot = m_index[position];
    return slot == kEmpty ? nullptr : &m_slots[slot].record;
}

bool TrackedKeywordStore::erase(QStringView rankId)
{
    if (m_index.empty()) return false;
    const std::size_t position =
        probe(hashOf(rankId), [rankId](const TeamTrackedKeyword &held) { return sameId(held, rankId); });
    const std::uint32_t slot = m_index[position];
    if (slot == kEmpty) return false;
    removeFromIndex(position);
    Slot &held = m_slots[slot];
    // Reads the application id from the record, so it must run before the record is reset.
    removeFromApplication(held.record.applicationId(), slot);
    held.record = TeamTrackedKeyword();
    held.live = false;
    --m_live;
    // Waits until holes outnumber live records, and 32, so that renumbering stays rare: of 100
    // slots, the 51st erase leaves 49 live and 51 holes and triggers it.
    if (m_slots.size() - m_live > std::max<std::size_t>(32, m_live)) closeHoles();
    return true;
}

void TrackedKeywordStore::removeFromIndex(std::size_t position)
{
    // Moves back the entries after the freed position that could not sit at their own place, so
    // that every probe still finds its entry without passing an empty position.
    const std::size_t mask = m_index.size() - 1;
    std::size_t hole = position;
    m_index[hole] = kEmpty;
    for (std::size_t next = (hole + 1) & mask; m_index[next] != kEmpty; next = (next + 1) & mask) {
        const std::size_t home = m_slots[m_index[next]].hash & mask;
        // The entry may move to the hole when its home is not in (hole, next], cyclically.
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeBetween) continue;
        m_index[hole] = m_index[next];
        m_index[next] = kEmpty;
        hole = next;
    }
}

void TrackedKeywordStore::removeFromApplication(const QString &applicationId, std::uint32_t slot)
{
    auto found = m_byApplication.find(applicationId);
    if (found == m_byApplication.end()) return;
    std::vector<std::uint32_t> &positions = found->second;
    const auto at = std::find(positions.begin(), positions.end(), slot);
    if (at != positions.end()) positions.erase(at);
    // Drops the key with its last record, so the map names only applications that have some.
    if (positions.empty()) m_byApplication.erase(found);
}

void TrackedKeywordStore::closeHoles()
{
    std::vector<std::uint32_t> moved(m_slots.size(), kEmpty);
    Slots kept;
    kept.reserve(m_live);
    for (std::uint32_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!m_slots[slot].live) continue;
        // The size before the push is the new number: live slots 0, 2 and 3 become 0, 1 and 2.
        moved[slot] = std::uint32_t(kept.size());
        kept.push_back(std::move(m_slots[slot]));
    }
    m_slots = std::move(kept);
    for (auto &[applicationId, positions] : m_byApplication) {
        // No kEmpty can be read here, because erase takes a slot out of its application's list
        // before it can become a hole.
        for (std::uint32_t &slot : positions) slot = moved[slot];
    }
    // The index still holds the old slot numbers, so it is rebuilt from the hashes that moved
    // along with the slots.
    growIndex(m_slots.size());
}
