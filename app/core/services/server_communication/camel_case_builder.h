#pragma once

#include "services/server_communication/key_case.h"
#include "utils/json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Builds the parsed value with camelCase keys in one pass (the answer's keys are converted as
// they are read, not in a second copy of the whole tree). Keys inside id-keyed maps stay as sent.
class CamelCaseBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit CamelCaseBuilder(Json &root) : m_root(root) {}
    // With `each`: when the answer is a list, each element goes to `each` as soon as it is
    // complete and the root list stays empty (the elements are never all held at once).
    CamelCaseBuilder(Json &root, const std::function<void(Json &&)> *each) : m_root(root), m_each(each) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(number_integer_t v) { return value(v); }
    bool number_unsigned(number_unsigned_t v) { return value(v); }
    bool number_float(number_float_t v, const string_t &) { return value(v); }
    bool string(string_t &v) { return value(std::move(v)); }
    bool binary(binary_t &v) { return value(std::move(v)); }

    bool start_object(std::size_t)
    {
        const bool keep = m_keep.empty() ? false : (m_keep.back() || m_nextIsIdKeyed);
        // An element of the root list handed over one by one reuses the storage of the one
        // before (emptied by handOver).
        Json *object = startsElement() && m_element.is_object() ? &m_element : place(Json(Json::value_t::object));
        // Siblings of a list answer have the same shape: reserve what the last one at this
        // depth needed, so the entries are not moved again and again while the object grows.
        object->get_ref<Json::object_t &>().reserve(sizeHint());
        m_stack.push_back(object);
        m_keep.push_back(keep);
        m_nextIsIdKeyed = false;
        return true;
    }
    bool key(string_t &name)
    {
        const bool keep = m_keep.back();
        m_nextIsIdKeyed = !keep && KeyCase::isIdKeyedMap(name);
        m_slot = &(*m_stack.back())[keep ? name : camelOf(name)];
        return true;
    }
    bool end_object()
    {
        rememberSize(m_stack.back()->size());
        m_stack.pop_back();
        m_keep.pop_back();
        handOver();
        return true;
    }
    bool start_array(std::size_t)
    {
        const bool keep = !m_keep.empty() && m_keep.back();
        Json *array = place(Json(Json::value_t::array));
        array->get_ref<Json::array_t &>().reserve(sizeHint());
        m_stack.push_back(array);
        m_keep.push_back(keep);
        m_nextIsIdKeyed = false;
        return true;
    }
    bool end_array()
    {
        rememberSize(m_stack.back()->size());
        m_stack.pop_back();
        m_keep.pop_back();
        handOver();
        return true;
    }

private:
    // The converted key. Siblings of a list share their keys in the same order: the key at the
    // same depth and position as in the last object is checked first, before the cache.
    const std::string &camelOf(const std::string &name)
    {
        const std::size_t depth = m_stack.size();
        const std::size_t position = m_stack.back()->size();
        if (depth >= kPredictedDepths || position >= kPredictedKeys) {
            return KeyCase::cachedCamel(name);
        }
        if (m_predicted.size() <= depth) {
            m_predicted.resize(depth + 1);
        }
        auto &row = m_predicted[depth];
        if (row.size() <= position) {
            row.resize(position + 1);
        }
        Predicted &guess = row[position];
        if (guess.known && guess.raw == name) {
            return guess.camel;
        }
        guess.raw = name;
        guess.camel = KeyCase::cachedCamel(name);
        guess.known = true;
        return guess.camel;
    }

    std::size_t sizeHint() const
    {
        const std::size_t depth = m_stack.size();
        return depth < m_sizeHints.size() ? std::min<std::size_t>(m_sizeHints[depth], 64) : 0;
    }
    void rememberSize(std::size_t size)
    {
        const std::size_t depth = m_stack.size() - 1;
        if (m_sizeHints.size() <= depth) {
            m_sizeHints.resize(depth + 1, 0);
        }
        m_sizeHints[depth] = size;
    }

    template <typename V>
    bool value(V &&v)
    {
        place(Json(std::forward<V>(v)));
        m_nextIsIdKeyed = false;
        handOver();
        return true;
    }
    Json *place(Json &&v)
    {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json &parent = *m_stack.back();
        if (parent.is_array()) {
            if (m_each && m_stack.size() == 1) {
                // An element of the root list: built on its own, handed over when complete.
                m_element = std::move(v);
                return &m_element;
            }
            parent.get_ref<Json::array_t &>().push_back(std::move(v));
            return &parent.get_ref<Json::array_t &>().back();
        }
        *m_slot = std::move(v);
        return m_slot;
    }
    bool startsElement() const { return m_each && m_stack.size() == 1 && m_root.is_array(); }
    // After a value is complete: an element of the root list goes to `each`.
    void handOver()
    {
        if (startsElement()) {
            (*m_each)(std::move(m_element));
            if (m_element.is_object()) {
                m_element.get_ref<Json::object_t &>().clear(); // keeps its capacity
            } else {
                m_element = Json();
            }
        }
    }

    struct Predicted {
        bool known = false;
        std::string raw;
        std::string camel;
    };
    static constexpr std::size_t kPredictedDepths = 8;
    static constexpr std::size_t kPredictedKeys = 64;

    Json &m_root;
    const std::function<void(Json &&)> *m_each = nullptr;
    std::vector<std::vector<Predicted>> m_predicted; // [depth][position in the object]
    Json m_element; // the root list's element being built, with `each`
    std::vector<Json *> m_stack;
    std::vector<bool> m_keep;
    std::vector<std::size_t> m_sizeHints; // per depth: the size of the last object or list closed there
    Json *m_slot = nullptr;
    bool m_nextIsIdKeyed = false;
};
