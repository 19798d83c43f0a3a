// TIFF through libtiff: one page holding the stacked picture, classic little-endian, Deflate at
// level 1 without predictor, RGBA with unassociated alpha or grey, at 8 or 16 bits unsigned or
// 32-bit float, the Software and Artist tags, and the sRGB profile for format 29. No tiles, no
// further pages, no other compression.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "quarn-texture/image_file_writers.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

struct TiffLayout {
    ImageFormat format;
    std::uint16_t photometric;
    std::uint16_t samples;
    std::uint16_t bits;
    std::uint16_t sample_format;
};
constexpr TiffLayout TIFF_LAYOUTS[] = {
    {ImageFormat::R32G32B32A32Float, PHOTOMETRIC_RGB, 4, 32, SAMPLEFORMAT_IEEEFP},
    {ImageFormat::R16G16B16A16Unorm, PHOTOMETRIC_RGB, 4, 16, SAMPLEFORMAT_UINT},
    {ImageFormat::R8G8B8A8Unorm, PHOTOMETRIC_RGB, 4, 8, SAMPLEFORMAT_UINT},
    {ImageFormat::R8G8B8A8UnormSrgb, PHOTOMETRIC_RGB, 4, 8, SAMPLEFORMAT_UINT},
    {ImageFormat::R32Float, PHOTOMETRIC_MINISBLACK, 1, 32, SAMPLEFORMAT_IEEEFP},
    {ImageFormat::R16Unorm, PHOTOMETRIC_MINISBLACK, 1, 16, SAMPLEFORMAT_UINT},
    {ImageFormat::R8Unorm, PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_UINT},
};

constexpr unsigned char SRGB_PROFILE[] = {
#include "quarn-texture/srgb_profile.inc"
};
static_assert(sizeof(SRGB_PROFILE) == 3144);

// About a megabyte per strip: few deflate streams, and readers never hold much at once.
constexpr std::uint64_t STRIP_BYTES = 1 << 20;

// libtiff's client I/O on our file. The TIFF is new, so its offsets are the file's.
struct TiffSink {
    explicit TiffSink(OutputFile& target) : file(target) {}

    OutputFile& file;
    std::uint64_t position = 0;
    std::uint64_t end = 0;
    std::optional<IoError> write_error;
    std::string message;
};

TiffSink& sink_of(thandle_t handle) { return *static_cast<TiffSink*>(handle); }

tmsize_t on_tiff_read(thandle_t, void*, tmsize_t) { return -1; }

tmsize_t on_tiff_write(thandle_t handle, void* data, tmsize_t size) {
    TiffSink& sink = sink_of(handle);
    auto written = sink.file.write(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)));
    if (!written) {
        sink.write_error = written.error();
        return -1;
    }
    sink.position += static_cast<std::uint64_t>(size);
    sink.end = std::max(sink.end, sink.position);
    return size;
}

toff_t on_tiff_seek(thandle_t handle, toff_t offset, int whence) {
    TiffSink& sink = sink_of(handle);
    std::uint64_t target = offset;
    if (whence == SEEK_CUR) target += sink.position;
    if (whence == SEEK_END) target += sink.end;
    // libtiff asks for the end before every strip; a real seek flushes the file's buffer.
    if (target == sink.position) return target;
    if (auto sought = sink.file.seek(target); !sought) {
        sink.write_error = sought.error();
        return static_cast<toff_t>(-1);
    }
    sink.position = target;
    return target;
}

int on_tiff_close(thandle_t) { return 0; }

toff_t on_tiff_size(thandle_t handle) { return sink_of(handle).end; }

int on_tiff_map(thandle_t, void**, toff_t*) { return 0; }

void on_tiff_unmap(thandle_t, void*, toff_t) {}

int on_tiff_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    static_cast<TiffSink*>(user_data)->message = module ? std::string(module) + ": " + text : text;
    return 1;
}

int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCleanup {
    void operator()(TIFF* tiff) const { TIFFCleanup(tiff); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TextureError encoder_error(const TiffSink& sink) {
    if (sink.write_error) return TextureError::TiffEncoding{sink.write_error->to_string()};
    return TextureError::TiffEncoding{sink.message.empty() ? "TIFF encoder failed" : sink.message};
}

}  // namespace

TextureResult<void> Image::save_tiff(OutputFile& file) const {
    const auto* layout = std::ranges::find(TIFF_LAYOUTS, format, &TiffLayout::format);
    if (layout == std::end(TIFF_LAYOUTS)) {
        return std::unexpected(TextureError::UnsupportedFileFormat{ImageFileType::Tiff, format});
    }
    // An empty page is no TIFF a reader opens, so no frames is refused like a zero side.
    const StackedPicture stacked = stacked_picture(*this);
    if (stacked.width == 0 || stacked.height == 0 || stacked.height > UINT32_MAX) {
        return std::unexpected(stacked_dimensions_error(stacked));
    }
    if (auto complete = check_stacked_frames(*this, stacked); !complete) return complete;

    TiffSink sink(file);
    std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return std::unexpected(TextureError::TiffEncoding{"out of memory"});
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_tiff_error, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_tiff_warning, &sink);
    std::unique_ptr<TIFF, TiffCleanup> tiff(TIFFClientOpenExt("image", "wl", &sink, on_tiff_read, on_tiff_write,
                                                              on_tiff_seek, on_tiff_close, on_tiff_size, on_tiff_map,
                                                              on_tiff_unmap, options.get()));
    if (!tiff) return std::unexpected(encoder_error(sink));

    TIFF* t = tiff.get();
    const std::uint64_t row_bytes = stacked.frame_bytes / height;
    const auto rows_per_strip =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(STRIP_BYTES / row_bytes, 1, stacked.height));
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, stacked.width) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(stacked.height)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout->bits) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout->samples) &&
              TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, layout->sample_format) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout->photometric) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip) && TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0) &&
              TIFFSetField(t, TIFFTAG_YRESOLUTION, 72.0) && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(t, TIFFTAG_ZIPQUALITY, 1) && TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_NONE) &&
              TIFFSetField(t, TIFFTAG_SOFTWARE, CREDIT_SOFTWARE.data()) &&
              TIFFSetField(t, TIFFTAG_ARTIST, CREDIT_AUTHOR.data());
    if (ok && layout->samples == 4) {
        // Without it readers take the fourth sample for something else and drop the alpha.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && format == ImageFormat::R8G8B8A8UnormSrgb) {
        ok = TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(sizeof(SRGB_PROFILE)), SRGB_PROFILE);
    }
    std::uint32_t row = 0;
    for (std::size_t frame = 0; ok && frame < stacked.frame_count; ++frame) {
        // libtiff takes a mutable row, but without predictor or byte swapping it only reads it.
        auto* pixels = const_cast<std::uint8_t*>(frames[frame].data());
        for (std::uint32_t y = 0; ok && y < height; ++y, ++row) {
            ok = TIFFWriteScanline(t, pixels + y * row_bytes, row, 0) == 1;
        }
    }
    if (ok) ok = TIFFWriteDirectory(t) == 1;
    if (!ok) return std::unexpected(encoder_error(sink));
    return {};
}

}  // namespace quarn
