#pragma once

// A JSON decoder for text held as UTF-16 (a page already decoded into a QString): it reads the
// text where it lies, without a UTF-8 copy, and builds each list with one allocation. The result
// is what Json::parse gives for the UTF-8 form of the same text: the same values, the same kind of
// number (unsigned, signed or real), a later duplicate key replacing the earlier value in place,
// and the same texts refused. It does not recurse; a text nested deeper than kJsonNestingLimit is
// refused (see utils/outside_json.h).

#include "utils/json.h"

#include <QStringView>

#include <memory>
#include <optional>

namespace play_json {

// The decoded value, or none when the text is not one JSON value (white space around it allowed).
std::optional<Json> read(QStringView text);

// Decodes one text after another, keeping its working memory from one text to the next.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    std::optional<Json> read(QStringView text);

    struct Scratch; // the working memory (defined with the decoder)

private:
    std::unique_ptr<Scratch> scratch;
};

} // namespace play_json
