// model_file_types: the model formats an export writes, from the `model_settings` flag bits.
#pragma once

#include <cstdint>
#include <vector>

#include "quarn-model/model_file_type.hpp"

namespace quarn {

// One format per set bit, in bit order: 0x01 Obj, 0x02 ValveSmd, 0x04 XnaLara, 0x08 XModel,
// 0x20 Kelp, 0x40 Maya, 0x80 Fbx. Bit 0x10 and the bits above 0x80 name no format.
std::vector<ModelFileType> model_file_types(std::uint32_t model_settings);

}  // namespace quarn
