// Static instances: the "staticinstances" resource of a world, the models the level places and
// where. The resource is a run of tables; this reads only what the world export uses (the model
// names, the instance names and the 52-byte instance records) and checks the rest only as far as
// the format needs to be walked: strings the export never looks at are stepped over by their
// length, and the ones it reads must be UTF-8.
//
// Not read: the material names, the variant table, the extra name and pair tables (walked, kept
// nowhere). A record's model index is not checked here: the export drops a record whose index is
// past the model names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarn-model/math.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

// One placed model, as stored (little-endian, 52 bytes).
struct StaticInstanceRecord {
    std::uint16_t unknown_0;
    std::uint16_t model_index;  // into StaticInstances::model_names
    std::uint32_t unknown_4;
    float position[3];
    float rotation[4];  // quaternion x, y, z, w
    float scale[3];
    std::uint32_t unknown_48;

    quarn::Vector3 position_vector() const { return {position[0], position[1], position[2]}; }
    quarn::Quaternion rotation_quaternion() const { return {rotation[0], rotation[1], rotation[2], rotation[3]}; }
    quarn::Vector3 scale_vector() const { return {scale[0], scale[1], scale[2]}; }
};
static_assert(sizeof(StaticInstanceRecord) == 52);

struct StaticInstances {
    std::vector<std::string> model_names;
    std::vector<std::string> instance_names;    // one per record
    std::vector<StaticInstanceRecord> records;  // in file order
};

// Reads the resource from the cursor's position. Errors: Io for a short resource ("failed to fill
// whole buffer"), an overflowing step ("invalid seek ...") or a read string that is not UTF-8;
// Unsupported for a variant table kind other than 1 or 2.
ReadResult<StaticInstances> read_static_instances(quarn::ByteCursor& cursor);

}  // namespace ombrel
