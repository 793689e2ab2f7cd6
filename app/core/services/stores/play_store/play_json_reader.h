#pragma once

// A JSON decoder for UTF-8 text (a slice of a page as it came over the wire): it builds each list
// with one allocation. The result is what Json::parse gives for the same text once any bytes that
// are not UTF-8 have been replaced as QString::fromUtf8 replaces them: the same values, the same
// kind of number (unsigned, signed or real), a later duplicate key replacing the earlier value in
// place, and the same texts refused. Nesting depth is limited only by memory (no recursion).

#include "utils/json.h"

#include <QStringView>

#include <memory>
#include <optional>
#include <string_view>

namespace play_json {

// The decoded value, or none when the text is not one JSON value (white space around it allowed).
std::optional<Json> read(std::string_view utf8);
// The same for text already decoded: its UTF-8 form is read.
std::optional<Json> read(QStringView text);

// Decodes one text after another, keeping its working memory from one text to the next.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    std::optional<Json> read(std::string_view utf8);
    std::optional<Json> read(QStringView text);

    struct Scratch; // the working memory (defined with the decoder)

private:
    std::unique_ptr<Scratch> scratch;
};

} // namespace play_json
