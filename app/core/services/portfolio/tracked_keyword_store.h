#pragma once

#include "data/team_tracked_keyword.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The tracked keywords of a team, keyed by rank id (application id, keyword and country joined
// by ":"), in the order of first insertion. The records sit in one array; the rank id is never
// kept as a text of its own: the index hashes and compares the record's three parts as if they
// were joined. Replacing a record keeps its place; a removed record leaves a hole that is closed
// once holes outnumber the records.
class TrackedKeywordStore {
public:
    TrackedKeywordStore() = default;
    // A store moved from is left empty.
    TrackedKeywordStore(TrackedKeywordStore &&other) noexcept { *this = std::move(other); }
    TrackedKeywordStore &operator=(TrackedKeywordStore &&other) noexcept
    {
        if (this != &other) {
            m_slots = std::move(other.m_slots);
            m_index = std::exchange(other.m_index, {});
            m_byApplication = std::exchange(other.m_byApplication, {});
            m_live = std::exchange(other.m_live, 0);
        }
        return *this;
    }
    TrackedKeywordStore(const TrackedKeywordStore &) = delete;
    TrackedKeywordStore &operator=(const TrackedKeywordStore &) = delete;

    void clear();
    // Makes room for `count` records.
    void reserve(std::size_t count);

    // Stores the record under its rank id; gives true when the id was new.
    bool put(TeamTrackedKeyword record);
    const TeamTrackedKeyword *find(QStringView rankId) const;
    bool contains(QStringView rankId) const { return find(rankId) != nullptr; }
    // Removes the record under the id; gives true when there was one.
    bool erase(QStringView rankId);

    std::size_t size() const { return m_live; }
    bool empty() const { return m_live == 0; }

    // Calls `each(const TeamTrackedKeyword &)` for every record in insertion order.
    template <typename F>
    void forEach(F &&each) const
    {
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            const Slot &slot = m_slots[i];
            if (slot.live) each(slot.record);
        }
    }
    // Calls `each(const QString &applicationId)` for every application id that has records.
    template <typename F>
    void forEachApplicationId(F &&each) const
    {
        for (const auto &entry : m_byApplication) each(entry.first);
    }
    // The records stored under one application id, in the order they were stored.
    template <typename F>
    void forEachOfApplication(const QString &applicationId, F &&each) const
    {
        auto found = m_byApplication.find(applicationId);
        if (found == m_byApplication.end()) return;
        for (std::uint32_t slot : found->second) each(m_slots[slot].record);
    }

private:
    struct Slot {
        TeamTrackedKeyword record;
        std::uint32_t hash = 0; // the low half of the id's hash, which places it in the index
        bool live = false;
    };
    static constexpr std::uint32_t kEmpty = 0xffffffffu;

    // The slots in blocks of a fixed count: growing never moves the slots already there.
    class Slots {
    public:
        Slots() = default;
        Slots(Slots &&other) noexcept { *this = std::move(other); }
        Slots &operator=(Slots &&other) noexcept
        {
            m_blocks = std::exchange(other.m_blocks, {});
            m_size = std::exchange(other.m_size, 0);
            return *this;
        }
        std::size_t size() const { return m_size; }
        Slot &operator[](std::size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
        const Slot &operator[](std::size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
        void push_back(Slot slot)
        {
            if (m_size == m_blocks.size() * kBlock) m_blocks.push_back(std::make_unique<Slot[]>(kBlock));
            (*this)[m_size++] = std::move(slot);
        }
        void reserve(std::size_t count) { m_blocks.reserve((count + kBlock - 1) / kBlock); }
        void clear()
        {
            m_blocks.clear();
            m_size = 0;
        }

    private:
        static constexpr std::size_t kBlock = 1024;
        std::vector<std::unique_ptr<Slot[]>> m_blocks;
        std::size_t m_size = 0;
    };

    static std::uint32_t hashOf(const TeamTrackedKeyword &record);
    static std::uint32_t hashOf(QStringView rankId);
    static bool sameId(const TeamTrackedKeyword &record, QStringView rankId);
    static bool sameId(const TeamTrackedKeyword &a, const TeamTrackedKeyword &b);

    // The index position holding the slot of the id, or the empty position where it would go.
    template <typename Same>
    std::size_t probe(std::uint32_t hash, Same &&same) const;
    // Makes the index at least twice as large as `records` and places the live slots in it.
    void growIndex(std::size_t records);
    void removeFromIndex(std::size_t position);
    void removeFromApplication(const QString &applicationId, std::uint32_t slot);
    void closeHoles();

    Slots m_slots;
    // Open addressing with linear probing: slot numbers, kEmpty for none. Its size is a power of
    // two at least twice the positions'.
    std::vector<std::uint32_t> m_index;
    std::unordered_map<QString, std::vector<std::uint32_t>> m_byApplication;
    std::size_t m_live = 0;
};
