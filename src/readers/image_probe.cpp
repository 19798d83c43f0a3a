#include "src/readers/image_probe.hpp"

#include "src/readers/image_header.hpp"

namespace ombrel {

ReadResult<ImageRecord> probe_image(ResourceLocation location) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    return probe_image(std::move(location), std::move(*data));
}

ReadResult<ImageRecord> probe_image(ResourceLocation location, quarn::ByteCursor data) {
    auto header = read_image_header(data);
    if (!header) return std::unexpected(header.error());
    // The first entry gives the size whatever the streamed flag and its inline marker say: for a
    // cube map that is the first face of the largest listed level.
    auto first = data.read_array<ImageMipEntry>(1);
    if (!first) return std::unexpected(first.error());

    return ImageRecord{
        .location = std::move(location),
        .status = AssetStatus::Loaded,
        .usage = header->usage,
        .width = (*first)[0].width,
        .height = (*first)[0].height,
    };
}

}  // namespace ombrel
