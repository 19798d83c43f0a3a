/*
 * Reads a whole PNG with libpng's high-level API into a PngRead: header fields, image rows joined
 * in order, text chunks and the sRGB chunk. A failed open or any libpng error yields no result, so
 * the tests can tell "no file" from "wrong content".
 */
#include "quarn-texture/tests/reader/png_read.hpp"

#include <cstdio>

#include <png.h>

namespace quarn::test {

namespace {

// libpng long-jumps on errors: this function holds nothing with a destructor.
bool read_into(const char* file_name, PngRead& out) {
    std::FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error after this point. Both structs are freed and the file is
    // closed before giving up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // PNG stores 16-bit samples big-endian; swapping makes them match the little-endian frames
    // they are compared with.
    png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png, info, &width, &height, &out.bit_depth, &out.color_type, &out.interlace, nullptr, nullptr);
    out.width = width;
    out.height = height;
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    // Each row adds exactly row_bytes bytes, so pixels has no padding between rows.
    for (png_uint_32 y = 0; y < height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + row_bytes);
    png_textp texts = nullptr;
    const int text_count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < text_count; ++i) out.texts.emplace_back(texts[i].key, texts[i].text);
    // png_get_sRGB is nonzero only when an sRGB chunk is present, and only then does it fill in
    // the rendering intent.
    out.srgb = png_get_sRGB(png, info, &out.intent) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

}  // namespace

std::optional<PngRead> read_png(const std::filesystem::path& path) {
    PngRead read;
    if (!read_into(path.c_str(), read)) return std::nullopt;
    return read;
}

}  // namespace quarn::test
