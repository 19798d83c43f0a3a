// World entities: the game's ".entities" files (a "compfile" entry) read for the world-entities
// export. The entry holds a u64 raw size, a u64 stored size and the compressed text; the text is a
// declaration file (decl.hpp) whose component entities name the model they render. This reads the
// text, walks its entities for those models with their placement, and gives the names under which
// the catalogue may hold each model, in the order the game's naming variants are tried.
//
// Only component entities ("idComponentEntity") with a render-model component are placed; every
// other entity is left out without error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarn-model/math.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/readers/decl.hpp"

namespace ombrel {

// The most text an entities file may claim; far above any level of the game.
inline constexpr std::uint64_t MAX_ENTITIES_TEXT_SIZE = std::uint64_t{1} << 30;

// The decompressed text of an entities entry's data, read from position 0. Errors: Io "failed to
// fill whole buffer" for a header or stored bytes shorter than stated, Io out-of-memory for a raw
// size above MAX_ENTITIES_TEXT_SIZE, Decompression, Io invalid-data for text that is not UTF-8.
ReadResult<std::string> read_entities_text(quarn::ByteCursor& data);

// One entity that renders a model.
struct EntityModel {
    std::string model;  // lower-cased, then normalize_entity_model
    quarn::Vector3 position;
    quarn::Quaternion orientation;
    quarn::Vector3 scale{1.0f, 1.0f, 1.0f};
};

// The model entities of a parsed entities file, in file order.
std::vector<EntityModel> entity_models(const std::vector<Decl>& blocks);

// A lower-cased model text as the catalogue names it: a leading "md6def/" becomes "models/", a
// trailing "_breakable.idasset" goes.
std::string normalize_entity_model(std::string model);

// The texts to look the model up under, in order: the text itself, then for each of the
// extensions "breakablemesh", "lwo", "bmodel", "md6mesh", "stsdk" the text with its extension
// replaced, the "lwo" one followed by its vertex-paint variant.
std::vector<std::string> entity_model_candidates(std::string_view model);

}  // namespace ombrel
