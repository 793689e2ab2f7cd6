#pragma once

// A JSON decoder for UTF-8 text (a slice of a page as it came over the wire). It decodes into a
// Document: every value, text, list and map of one text in a few large pieces of memory, which
// the thread that frees them keeps for the next document, so a page decoded makes no allocation
// per value. As Json, the result is what Json::parse gives for the same text once any bytes that
// are not UTF-8 have been replaced as QString::fromUtf8 replaces them: the same values, the same
// kind of number (unsigned, signed or real), a later duplicate key replacing the earlier value in
// place, and the same texts refused. It does not recurse; a text nested deeper than
// kJsonNestingLimit is refused (see utils/outside_json.h), and so is a text, list or map of 2^32
// entries or more.

#include "utils/json.h"

#include <QStringView>

#include <initializer_list>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace play_json {

struct Member;

// A value of a Document. Its texts, lists and maps are the document's memory: a Value is valid
// while its document lives (a moved document keeps them where they are).
class Value {
public:
    enum class Kind : std::uint8_t { Null, Boolean, Signed, Unsigned, Real, Text, List, Map };

    Value() = default;
    explicit Value(bool value) : k(Kind::Boolean), b(value) {}
    explicit Value(std::int64_t value) : k(Kind::Signed), i(value) {}
    explicit Value(std::uint64_t value) : k(Kind::Unsigned), u(value) {}
    explicit Value(double value) : k(Kind::Real), d(value) {}
    static Value ofText(const char *text, std::uint32_t size);
    static Value ofList(const Value *items, std::uint32_t size);
    static Value ofMap(const Member *members, std::uint32_t size);

    Kind kind() const { return k; }
    bool isNull() const { return k == Kind::Null; }
    bool isText() const { return k == Kind::Text; }
    bool isList() const { return k == Kind::List; }
    bool isMap() const { return k == Kind::Map; }
    bool isNumber() const { return k == Kind::Signed || k == Kind::Unsigned || k == Kind::Real; }

    bool boolean() const { return b; }
    std::int64_t signedNumber() const { return i; }
    std::uint64_t unsignedNumber() const { return u; }
    // Any kind of number as a real (as Json's get<double> gives it).
    double number() const;
    std::string_view text() const { return {s, n}; }
    std::span<const Value> list() const { return {a, n}; }
    std::span<const Member> map() const;
    // The value of a map's key; none when this is not a map or has no such key.
    const Value *find(std::string_view key) const;

    // The value as Json::parse makes it.
    Json toJson() const;

private:
    Value(Kind kind, std::uint32_t size) : k(kind), n(size) {}

    Kind k = Kind::Null;
    std::uint32_t n = 0; // of a text, list or map
    union {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        double d;
        const char *s;
        const Value *a;
        const Member *m = nullptr;
    };
};

// An entry of a map (keys are unique: a later duplicate took the earlier one's place).
struct Member {
    std::string_view key;
    Value value;
};

inline std::span<const Member> Value::map() const { return {m, n}; }

// One decoded text: its root value and the memory of every value in it. Move-only.
class Document {
public:
    Document();
    ~Document();
    Document(Document &&other) noexcept;
    Document &operator=(Document &&other) noexcept;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    const Value &root() const { return rootValue; }
    Json toJson() const { return rootValue.toJson(); }

    class Arena; // the memory (defined with the decoder)

private:
    friend class Decoder;
    std::unique_ptr<Arena> arena;
    Value rootValue;
};

// The decoded value, or none when the text is not one JSON value (white space around it allowed).
std::optional<Json> read(std::string_view utf8);
// The same for text already decoded: its UTF-8 form is read.
std::optional<Json> read(QStringView text);

// The parts of a value to build, named by index paths as PlayStoreService::path walks them: a
// step is a list index (not negative) or the map key that is its decimal text; kEvery steps to
// every child. The value at the end of each path is built whole. Of the lists and maps on the
// way, only the children some path goes on to are built; every other child is read and checked
// as usual (a text that is not JSON is refused all the same) and stands as null. Walking any of
// the paths, or a part of one, gives what it gives on the whole value.
class Selection {
public:
    static constexpr int kEvery = -1;

    Selection(std::initializer_list<std::initializer_list<int>> paths);
    explicit Selection(const std::vector<std::vector<int>> &paths);

    // The reader's walk: node numbers, or kWhole (build the value whole) or kNone (read only).
    static constexpr int kWhole = -1;
    static constexpr int kNone = -2;
    int root() const;
    // The node of the child at `index` (a list index, or the number a map key stands for).
    int child(int node, std::size_t index) const;

private:
    struct Node {
        bool whole = false;
        std::vector<std::pair<int, int>> children; // step, node
    };
    int add(int node, int step);
    void spreadEvery(int node);
    void merge(int into, int from);
    std::vector<Node> nodes;
};

// Decodes one text after another, keeping its working memory from one text to the next.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // The calling thread's decoder: its working memory outlives a page, so decoding one does not
    // grow it again from nothing.
    static Decoder &ofThisThread();

    std::optional<Document> readDocument(std::string_view utf8, const Selection *selection = nullptr);
    std::optional<Json> read(std::string_view utf8);
    std::optional<Json> read(QStringView text);
    // Only the selected parts built.
    std::optional<Json> read(std::string_view utf8, const Selection &selection);

    struct Scratch; // the working memory (defined with the decoder)

private:
    std::unique_ptr<Scratch> scratch;
};

} // namespace play_json
