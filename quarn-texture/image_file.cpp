// Image::save dispatches on the file type; save_image_file wraps it in a file that appears only
// when everything was written. The stacked picture the flat writers share is computed here.
#include "quarn-texture/image_file.hpp"

#include <algorithm>
#include <limits>

#include "quarn-texture/image_file_writers.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {

// Computes the stacked picture shared by the flat writers, where an image's frames sit one under
// another, and saves an image in a chosen file type. stacked_picture caps the frames at
// MAX_STACKED_FRAMES and multiplies the height by that count. check_stacked_frames must run before
// the frames' pixels are read. save_image_file creates the output file, lets Image::save dispatch
// to a writer, and commits only after the writer succeeds.
StackedPicture stacked_picture(const Image& image) {
    StackedPicture picture;
    picture.width = image.width;
    picture.frame_count = std::min(image.frames.size(), MAX_STACKED_FRAMES);
    // Widened to 64 bits so a tall stack cannot wrap; each writer checks the height against its
    // own limit.
    picture.height = std::uint64_t{image.height} * picture.frame_count;
    picture.frame_bytes = surface_size(image.format, image.width, image.height);
    return picture;
}

TextureResult<void> check_stacked_frames(const Image& image, const StackedPicture& picture) {
    for (std::size_t i = 0; i < picture.frame_count; ++i) {
        // Only the stacked frames are checked, and extra bytes are ignored.
        if (image.frames[i].size() < picture.frame_bytes) {
            return std::unexpected(TextureError::FrameTooShort{});
        }
    }
    return {};
}

TextureError stacked_dimensions_error(const StackedPicture& picture) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint32_t>::max();
    // A height of 5000000000 is reported as 4294967295.
    return TextureError::InvalidDimensions{picture.width, static_cast<std::uint32_t>(std::min(picture.height, MAX))};
}

TextureResult<void> Image::save(OutputFile& file, ImageFileType type) const {
    switch (type) {
        case ImageFileType::Dds: return write_dds(*this, file);
        case ImageFileType::Png: return write_png(*this, file);
        case ImageFileType::Tiff: return save_tiff(file);
        case ImageFileType::Tga: return write_tga(*this, file);
        case ImageFileType::Pvr: break;
    }
    return std::unexpected(TextureError::UnsupportedFileType{});
}

TextureResult<void> save_image_file(const Image& image, ImageFileType type, const std::filesystem::path& path) {
    // Checked before create, so no file is made.
    if (type == ImageFileType::Pvr) return std::unexpected(TextureError::UnsupportedFileType{});
    auto file = OutputFile::create(path);
    if (!file) return std::unexpected(TextureError::Io{file.error()});
    // An error returns before commit.
    if (auto saved = image.save(*file, type); !saved) return saved;
    if (auto committed = file->commit(); !committed) {
        return std::unexpected(TextureError::Io{committed.error()});
    }
    return {};
}

}  // namespace quarn
