#pragma once

// The data blocks of a Google Play page ("AF_initDataCallback" scripts), read from the page's
// UTF-8 bytes as they came over the wire. The page is scanned once, when the object is made, for
// the place and key of each block; a block's data is found and decoded only when it is asked for.
// The object refers to the page's bytes: they must outlive it.

#include "utils/json.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace play_json {
class Decoder;
class Selection;
} // namespace play_json

class PlayPageBlocks {
public:
    explicit PlayPageBlocks(std::string_view page);

    // The data of the last block with this key whose data is JSON; none when no block qualifies.
    // With a selection, only its parts of the data are built.
    std::optional<Json> decode(const QString &key, play_json::Decoder &decoder,
                               const play_json::Selection *selection = nullptr) const;
    // Every block's data by key, a later block with the same key replacing an earlier one; blocks
    // without data or with data that is not JSON are skipped.
    Json decodeAll(play_json::Decoder &decoder) const;

private:
    struct Block {
        std::string_view key;   // "ds:4"
        std::string_view chunk; // from ">AF_initDataCallback" to the end of "</script"
    };
    std::vector<Block> blocks;
};
