// Saving an image to a path as one file, whole or not at all: the sequence every image export uses
// (create a temporary file beside the target, Image::save, commit).
#pragma once

#include <filesystem>

#include "quarn-texture/image.hpp"

namespace quarn {

// Writes `image` as a `type` file at `path` (the caller gives the extension; the folder must
// exist). On any failure nothing is left at `path` and an older file there stays untouched. Pvr is
// refused before any file is created.
TextureResult<void> save_image_file(const Image& image, ImageFileType type, const std::filesystem::path& path);

}  // namespace quarn
