#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

// A map from text keys that iterates in the order of first insertion. Replacing the value of a
// key keeps its place; lookup, insertion and removal take constant time.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;
    using List = std::list<Entry>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    OrderedMap() = default;
    OrderedMap(const OrderedMap &other) { *this = other; }
    OrderedMap &operator=(const OrderedMap &other)
    {
        if (this != &other) {
            clear();
            for (const Entry &entry : other.m_list) put(entry.first, entry.second);
        }
        return *this;
    }
    OrderedMap(OrderedMap &&) noexcept = default;
    OrderedMap &operator=(OrderedMap &&) noexcept = default;

    // Stores the value under the key; gives true when the key was new.
    bool put(const QString &key, V value)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            return false;
        }
        m_list.emplace_back(key, std::move(value));
        m_index.emplace(key, std::prev(m_list.end()));
        return true;
    }

    const V *find(const QString &key) const
    {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : &found->second->second;
    }
    V *find(const QString &key)
    {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : &found->second->second;
    }
    bool contains(const QString &key) const { return m_index.find(key) != m_index.end(); }

    // Removes the key; gives true when it was present.
    bool erase(const QString &key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end()) return false;
        m_list.erase(found->second);
        m_index.erase(found);
        return true;
    }

    void clear()
    {
        m_list.clear();
        m_index.clear();
    }
    // Makes room in the index for `count` keys.
    void reserve(std::size_t count) { m_index.reserve(count); }
    std::size_t size() const { return m_list.size(); }
    bool empty() const { return m_list.empty(); }

    iterator begin() { return m_list.begin(); }
    iterator end() { return m_list.end(); }
    const_iterator begin() const { return m_list.begin(); }
    const_iterator end() const { return m_list.end(); }

private:
    List m_list;
    std::unordered_map<QString, iterator> m_index;
};

// A set of text keys that iterates in the order of first insertion.
class OrderedSet {
public:
    bool insert(const QString &key) { return m_map.put(key, Unit{}); }
    bool erase(const QString &key) { return m_map.erase(key); }
    bool contains(const QString &key) const { return m_map.contains(key); }
    void clear() { m_map.clear(); }
    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }

    class const_iterator {
    public:
        explicit const_iterator(OrderedMap<char>::const_iterator it) : m_it(it) {}
        const QString &operator*() const { return m_it->first; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_it != other.m_it; }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }

    private:
        OrderedMap<char>::const_iterator m_it;
    };
    const_iterator begin() const { return const_iterator(m_map.begin()); }
    const_iterator end() const { return const_iterator(m_map.end()); }

private:
    using Unit = char;
    OrderedMap<char> m_map;
};

// The keys of records grouped by the application they belong to.
using KeysByApplication = std::unordered_map<QString, OrderedSet>;

// Puts `record` under `key`, keeping `byApplication` in step when the record is new or has
// moved to another application. A record passed as an rvalue is moved in.
template <typename V, typename R>
void putByApplication(OrderedMap<V> &records, KeysByApplication &byApplication, const QString &key, R &&record)
{
    if (const V *old = records.find(key)) {
        if (old->applicationId() != record.applicationId()) {
            auto it = byApplication.find(old->applicationId());
            if (it != byApplication.end()) it->second.erase(key);
            byApplication[record.applicationId()].insert(key);
        }
    } else {
        byApplication[record.applicationId()].insert(key);
    }
    records.put(key, std::forward<R>(record));
}

// Removes the record under `key` (nothing when there is none) and its place in `byApplication`;
// an application left without keys is dropped.
template <typename V>
void eraseByApplication(OrderedMap<V> &records, KeysByApplication &byApplication, const QString &key)
{
    const V *old = records.find(key);
    if (!old) return;
    auto it = byApplication.find(old->applicationId());
    if (it != byApplication.end()) {
        it->second.erase(key);
        if (it->second.empty()) byApplication.erase(it);
    }
    records.erase(key);
}
