/*
 * Turns an export's model_settings flag word into the list of model formats to write, scanning
 * FORMAT_BITS in table order so formats come out in ascending bit order.
 */
#include "quarn-app/model_file_types.hpp"

#include <utility>

namespace quarn {

namespace {

constexpr std::pair<std::uint32_t, ModelFileType> FORMAT_BITS[] = {
    {0x01, ModelFileType::Obj},    {0x02, ModelFileType::ValveSmd}, {0x04, ModelFileType::XnaLara},
    {0x08, ModelFileType::XModel}, {0x20, ModelFileType::Kelp},     {0x40, ModelFileType::Maya},
    {0x80, ModelFileType::Fbx},
};

}  // namespace

std::vector<ModelFileType> model_file_types(std::uint32_t model_settings) {
    std::vector<ModelFileType> formats;
    for (const auto& [bit, format] : FORMAT_BITS) {
        // Bits outside the table are never tested; e.g. 0x81 gives {Obj, Fbx}.
        if ((model_settings & bit) != 0) {
            formats.push_back(format);
        }
    }
    return formats;
}

}  // namespace quarn
