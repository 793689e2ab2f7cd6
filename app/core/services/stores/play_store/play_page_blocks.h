#pragma once

// The data blocks of a Google Play page ("AF_initDataCallback" scripts), read from the page's
// UTF-8 bytes as they came over the wire. The page is scanned once, when the object is made, for
// the place and key of each block; a block's data is found and decoded only when it is asked for.
// The object refers to the page's bytes: they must outlive it.

#include "services/stores/play_store/play_json_reader.h"
#include "utils/json.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PlayPageBlocks {
public:
    explicit PlayPageBlocks(std::string_view page);

    // The data of the last block with this key whose data is JSON; none when no block qualifies.
    // With a selection, only its parts of the data are built.
    std::optional<play_json::Document> decode(const QString &key, play_json::Decoder &decoder,
                                              const play_json::Selection *selection = nullptr) const;

    // A block's key and its decoded data.
    struct Data {
        std::string key;
        play_json::Document data;
    };
    // Every block's data in the order of their keys' first blocks, a later block with the same key
    // replacing an earlier one; blocks without data or with data that is not JSON are skipped.
    std::vector<Data> decodeEvery(play_json::Decoder &decoder) const;
    // The same as one map of key to data.
    Json decodeAll(play_json::Decoder &decoder) const;

private:
    struct Block {
        std::string_view key;   // "ds:4"
        std::string_view chunk; // from ">AF_initDataCallback" to the end of "</script"
    };
    std::vector<Block> blocks;
};
