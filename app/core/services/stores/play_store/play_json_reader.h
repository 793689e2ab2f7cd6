#pragma once

// A JSON decoder for UTF-8 text (a slice of a page as it came over the wire): it builds each list
// with one allocation. The result is what Json::parse gives for the same text once any bytes that
// are not UTF-8 have been replaced as QString::fromUtf8 replaces them: the same values, the same
// kind of number (unsigned, signed or real), a later duplicate key replacing the earlier value in
// place, and the same texts refused. It does not recurse; a text nested deeper than
// kJsonNestingLimit is refused (see utils/outside_json.h).

#include "utils/json.h"

#include <QStringView>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace play_json {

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

    std::optional<Json> read(std::string_view utf8);
    std::optional<Json> read(QStringView text);
    // Only the selected parts built.
    std::optional<Json> read(std::string_view utf8, const Selection &selection);

    struct Scratch; // the working memory (defined with the decoder)

private:
    std::unique_ptr<Scratch> scratch;
};

} // namespace play_json
