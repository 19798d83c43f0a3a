// PNG through libpng: eight pixel formats as grey, grey with alpha or RGBA at 1, 8 or 16 bits,
// the stacked picture as one image, an sRGB chunk for format 29, and two tEXt credits. No
// palette, interlacing, gAMA, cHRM, iCCP or pHYs. libpng reports errors by long jump, so every
// libpng call sits in encode_png, which holds no object with a destructor.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "quarn-texture/image_file_writers.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

struct PngLayout {
    ImageFormat format;
    int color_type;
    int bit_depth;
};
constexpr PngLayout PNG_LAYOUTS[] = {
    {ImageFormat::R16G16B16A16Unorm, PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {ImageFormat::R8G8B8A8Unorm, PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {ImageFormat::R8G8B8A8UnormSrgb, PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {ImageFormat::R16G16Unorm, PNG_COLOR_TYPE_GRAY_ALPHA, 16},  // red as grey, green as alpha
    {ImageFormat::R8G8Unorm, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {ImageFormat::R16Unorm, PNG_COLOR_TYPE_GRAY, 16},
    {ImageFormat::R8Unorm, PNG_COLOR_TYPE_GRAY, 8},
    {ImageFormat::R1Unorm, PNG_COLOR_TYPE_GRAY, 1},
};

// How far the file got: a failure before the pixels is the encoder's, after it the writer's.
enum class PngStage { Header, Pixels };

// What the libpng callbacks share with write_png. It lives outside the long jumps.
struct PngContext {
    OutputFile* file = nullptr;
    PngStage stage = PngStage::Header;
    std::optional<IoError> write_error;
    char message[256] = {};

    bool put(const std::uint8_t* data, std::size_t size) {
        auto written = file->write(std::span<const std::uint8_t>(data, size));
        if (!written) write_error = written.error();
        return written.has_value();
    }
};

// Plain data only: it crosses the long jumps of encode_png.
struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int color_type = 0;
    int bit_depth = 0;
    bool srgb = false;
    std::size_t row_bytes = 0;
    std::uint32_t frame_rows = 0;
    std::size_t frame_count = 0;
    const std::uint8_t* frames[MAX_STACKED_FRAMES] = {};
};

void on_png_write(png_structp png, png_bytep data, std::size_t size) {
    if (!static_cast<PngContext*>(png_get_io_ptr(png))->put(data, size)) png_error(png, "write failed");
}

// Image::save never flushes; the caller's commit does.
void on_png_flush(png_structp) {}

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::strncpy(context->message, message, sizeof(context->message) - 1);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

bool encode_png(PngContext& context, const PngPicture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::strcpy(context.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::strcpy(context.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &context, on_png_write, on_png_flush);
    // libpng's default limit of a million rows would refuse tall stacked pictures PNG allows.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (picture.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_text texts[2] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<char*>("Software");
    texts[0].text = const_cast<char*>(CREDIT_SOFTWARE.data());
    texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[1].key = const_cast<char*>("Author");
    texts[1].text = const_cast<char*>(CREDIT_AUTHOR.data());
    png_set_text(png, info, texts, 2);
    png_write_info(png, info);

    context.stage = PngStage::Pixels;
    // Samples are stored little-endian; PNG wants them big-endian.
    if (picture.bit_depth == 16) png_set_swap(png);
    for (std::size_t frame = 0; frame < picture.frame_count; ++frame) {
        for (std::uint32_t row = 0; row < picture.frame_rows; ++row) {
            png_write_row(png, picture.frames[frame] + row * picture.row_bytes);
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

TextureResult<void> write_png(const Image& image, OutputFile& file) {
    const auto* layout = std::ranges::find(PNG_LAYOUTS, image.format, &PngLayout::format);
    if (layout == std::end(PNG_LAYOUTS)) {
        return std::unexpected(TextureError::UnsupportedFileFormat{ImageFileType::Png, image.format});
    }
    const StackedPicture stacked = stacked_picture(image);
    if (auto complete = check_stacked_frames(image, stacked); !complete) return complete;

    PngPicture picture;
    picture.width = stacked.width;
    // Past 31 bits libpng refuses the height itself.
    picture.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(stacked.height, UINT32_MAX));
    picture.color_type = layout->color_type;
    picture.bit_depth = layout->bit_depth;
    picture.srgb = image.format == ImageFormat::R8G8B8A8UnormSrgb;
    picture.frame_rows = image.height;
    picture.row_bytes = image.height == 0 ? 0 : stacked.frame_bytes / image.height;
    picture.frame_count = stacked.frame_count;
    for (std::size_t i = 0; i < stacked.frame_count; ++i) picture.frames[i] = image.frames[i].data();

    PngContext context;
    context.file = &file;
    if (encode_png(context, picture)) return {};
    if (context.stage == PngStage::Pixels && context.write_error) {
        return std::unexpected(TextureError::Io{*context.write_error});
    }
    return std::unexpected(TextureError::PngEncoding{context.write_error ? context.write_error->to_string()
                                                                         : std::string(context.message)});
}

}  // namespace quarn
