// PreviewContent: what a preview job delivers for one row, for the shell to show: an image, a model
// with its textures, a set of images, the entry's bytes, nothing, or a failure. The game builds it
// from what its readers read; it needs the model and image types but none of the renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn-model/model.hpp"
#include "quarn-texture/image.hpp"

namespace quarn {

// What one preview request delivers. `title` is the last path component of the asset's display
// name.
namespace preview {

struct None {};    // nothing to show: a placeholder, an unsupported asset, a kind without preview
struct Failed {};  // reading the asset failed; the error itself is not shown

struct Bytes {  // a raw file, or any asset when its bytes were asked for
    std::string title;
    std::vector<std::uint8_t> data;
};

struct Image {
    std::string title;
    quarn::Image image;
};

struct Model {
    std::string title;
    quarn::Model model;
    std::vector<std::optional<quarn::Image>> images;  // one per material, in material order
};

struct ImageSet {  // a material's images and colour swatches, each with its texture usage
    std::string title;
    std::vector<std::pair<std::uint32_t, quarn::Image>> images;
};

}  // namespace preview

using PreviewContent =
    std::variant<preview::None, preview::Failed, preview::Bytes, preview::Image, preview::Model, preview::ImageSet>;

}  // namespace quarn
