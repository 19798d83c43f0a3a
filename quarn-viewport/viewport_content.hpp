// ViewportContent: what the renderer draws besides the grid. One value, replaced as a whole;
// replacing it releases the GPU objects of the old one.
#pragma once

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "quarn-viewport/model_content.hpp"
#include "quarn-viewport/preview_image.hpp"

namespace quarn {

namespace viewport_content {

struct Empty {};  // only the grid

struct Image {
    PreviewImage image;
};

struct ImageSet {
    std::vector<ImageSetEntry> entries;
    std::size_t index = 0;  // the shown entry
};

struct Model {
    std::unique_ptr<ModelContent> model;
};

}  // namespace viewport_content

using ViewportContent =
    std::variant<viewport_content::Empty, viewport_content::Image, viewport_content::ImageSet, viewport_content::Model>;

}  // namespace quarn
