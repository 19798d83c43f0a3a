// Image::convert and the CPU widenings it takes before anything reaches the GPU: the 96-bit,
// 24-bit and 1-bit formats, which the GPU cannot sample.
#include <array>
#include <cstring>

#include "quarn-texture/gpu_converter.hpp"
#include "quarn-texture/gpu_format.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-texture/image_format_facts.hpp"

namespace quarn {
namespace {

using F = ImageFormat;

constexpr std::array<std::uint8_t, 4> FILL_ONES{0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 4> FILL_FLOAT_ONE{0x00, 0x00, 0x80, 0x3F};  // 1.0f
constexpr std::array<std::uint8_t, 4> FILL_SINT{0x80, 0x80, 0x80, 0x80};
constexpr std::array<std::uint8_t, 1> FILL_OPAQUE{0xFF};

// A format the GPU cannot sample, the format it widens to, and the bytes appended after each
// pixel_size-byte source pixel.
struct WideningRoute {
    ImageFormat source;
    ImageFormat result;
    std::uint32_t pixel_size;
    std::span<const std::uint8_t> fill;
};

// Three-channel 32-bit formats gain a fourth 4-byte channel (12 to 16 bytes per pixel); the 24-bit
// ones gain one byte (3 to 4).
constexpr std::array WIDENING_ROUTES{
    WideningRoute{F::R32G32B32Typeless, F::R32G32B32A32Typeless, 12, FILL_ONES},
    WideningRoute{F::R32G32B32Float, F::R32G32B32A32Float, 12, FILL_FLOAT_ONE},
    WideningRoute{F::R32G32B32Uint, F::R32G32B32A32Uint, 12, FILL_ONES},
    WideningRoute{F::R32G32B32Sint, F::R32G32B32A32Sint, 12, FILL_SINT},
    WideningRoute{F::R8G8B8, F::R8G8B8A8Unorm, 3, FILL_OPAQUE},
    WideningRoute{F::B8G8R8, F::B8G8R8A8Unorm, 3, FILL_OPAQUE},
};

// A linear scan; nullptr means the format needs no widening.
const WideningRoute* find_widening(ImageFormat source) {
    for (const WideningRoute& route : WIDENING_ROUTES) {
        if (route.source == source) return &route;
    }
    return nullptr;
}

// 24-bit pixels to 32 bits with a fourth byte, one word store each. Every pixel but the last is
// read as a word, whose fourth byte belongs to the next pixel and is replaced.
void widen_24_to_32(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, std::uint8_t fourth) {
    const std::size_t pixels = source.size() / 3;
    // An empty source returns here, since the last-pixel step below reads three bytes.
    if (pixels == 0) return;
    const std::uint32_t high = std::uint32_t{fourth} << 24;
    const std::uint8_t* in = source.data();
    std::uint8_t* out = target.data();
    // Stops before the last pixel so that every 4-byte read stays inside the source: for 2 pixels
    // (6 bytes) the loop reads bytes 0..3 once, then bytes 3..5 are copied below.
    for (std::size_t i = 0; i + 1 < pixels; ++i, in += 3, out += 4) {
        std::uint32_t word;
        std::memcpy(&word, in, 4);
        // Keeps the word's low 24 bits and sets the top 8 to the fill byte.
        word = (word & 0x00FFFFFFu) | high;
        std::memcpy(out, &word, 4);
    }
    const std::uint8_t last[4] = {in[0], in[1], in[2], fourth};
    std::memcpy(out, last, 4);
}

// Copies each whole n-byte pixel followed by the fill bytes; the destination is large enough.
void widen_any(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, std::size_t n,
               std::span<const std::uint8_t> fill) {
    // Trailing bytes short of a whole pixel are ignored.
    const std::size_t pixels = source.size() / n;
    const std::size_t stride = n + fill.size();
    for (std::size_t i = 0; i < pixels; ++i) {
        std::memcpy(target.data() + i * stride, source.data() + i * n, n);
        if (!fill.empty()) std::memcpy(target.data() + i * stride + n, fill.data(), fill.size());
    }
}

IoError write_zero() { return {IoErrorKind::Other, "failed to write whole buffer"}; }

// Integer formats and those whose GPU form is an integer one (the 32-bit typeless formats) can
// be neither sampled nor rendered as colour.
bool is_integer_on_gpu(ImageFormat format) {
    return is_integer(format) || format_facts(format).gpu_number == GpuNumber::Integer;
}

}  // namespace

TextureResult<void> Image::unpack_with_fill(ImageFormat new_format, std::uint32_t pixel_size,
                                            std::span<const std::uint8_t> fill) {
    if (width == 0 || height == 0) return std::unexpected(TextureError::InvalidDimensions{width, height});
    if (mip_count == 0) return std::unexpected(TextureError::InvalidMipCount{0});
    // A zero pixel_size would divide by zero below.
    if (pixel_size == 0) return std::unexpected(TextureError::ConversionFailed{});
    auto widened = Image::create(new_format, width, height, mip_count);
    if (!widened) return std::unexpected(widened.error());

    const std::uint64_t stride = std::uint64_t{pixel_size} + fill.size();
    // Every frame is widened into the new image first, so on error this image is left untouched.
    for (const auto& frame : frames) {
        auto target = widened->create_frame();
        if (!target) return std::unexpected(target.error());
        const std::uint64_t pixels = frame.size() / pixel_size;
        // The widened frame must hold stride bytes per source pixel; its size comes from
        // new_format's chain, not from the source frame.
        if (pixels > target->size() / stride) return std::unexpected(TextureError::Io{write_zero()});
        // The word-store path is taken only for 3-byte pixels with one fill byte, which are the
        // 24-bit routes.
        if (pixel_size == 3 && fill.size() == 1) {
            widen_24_to_32(frame, *target, fill[0]);
        } else {
            widen_any(frame, *target, pixel_size, fill);
        }
    }
    *this = std::move(*widened);
    return {};
}

namespace {

// 1-bit pixels, first pixel in bit 7, rows starting on a byte boundary, to one byte each.
TextureResult<Image> expand_one_bit(const Image& image) {
    if (image.width == 0 || image.height == 0) {
        return std::unexpected(TextureError::InvalidDimensions{image.width, image.height});
    }
    auto expanded = Image::create(F::R8Unorm, image.width, image.height, 1);
    if (!expanded) return expanded;
    // Row length in bytes, rounded up: a width of 10 takes 2 bytes per row.
    const std::uint64_t stride = (std::uint64_t{image.width} + 7) / 8;
    for (const auto& frame : image.frames) {
        // Only the top level is read, as the result has one mip level; a frame with fewer than
        // height rows fails.
        if (frame.size() / stride < image.height) {
            return std::unexpected(TextureError::Io{IoError::unexpected_eof()});
        }
        auto target = expanded->create_frame();
        if (!target) return std::unexpected(target.error());
        std::uint8_t* out = target->data();
        for (std::uint64_t row = 0; row < image.height; ++row) {
            const std::uint8_t* bits = frame.data() + row * stride;
            // Pixel x lies in byte x / 8 at bit 7 - x % 8, e.g. x = 9 is bit 6 of byte 1; a set
            // bit becomes 255.
            for (std::uint32_t x = 0; x < image.width; ++x) {
                *out++ = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            }
        }
    }
    return expanded;
}

}  // namespace

TextureResult<void> Image::unpack() {
    // 1-bit pixels have no whole-byte size, so they take their own expansion instead of a widening
    // route.
    if (format == F::R1Unorm) {
        auto expanded = expand_one_bit(*this);
        if (!expanded) return std::unexpected(expanded.error());
        *this = std::move(*expanded);
        return {};
    }
    const WideningRoute* route = find_widening(format);
    if (route == nullptr) return std::unexpected(TextureError::ConversionFailed{});
    return unpack_with_fill(route->result, route->pixel_size, route->fill);
}

TextureResult<void> Image::convert(ImageFormat target, ImageConvertOptions options) {
    // Same format: nothing is done, even when options are set.
    if (target == format) return {};
    if (is_block_compressed(target)) return std::unexpected(TextureError::UnsupportedFormat{target});
    // After widening the image may already be in target, e.g. R8G8B8 asked for as R8G8B8A8Unorm.
    if (format == F::R1Unorm || find_widening(format) != nullptr) {
        if (auto widened = unpack(); !widened) return widened;
        if (target == format) return {};
    }
    if (can_swizzle(format, target)) {
        if (auto swizzled = swizzle(target); !swizzled) return swizzled;
        // swizzle reorders bytes but keeps the format, so the new label is set here.
        format = target;
        return {};
    }
    // Checked only after widening and swizzling, so integer images still reach those CPU routes,
    // e.g. R32G32B32Uint to R32G32B32A32Uint.
    if (is_integer_on_gpu(format) || is_integer_on_gpu(target)) {
        return std::unexpected(TextureError::UnsupportedFormat{target});
    }
    const auto source_gpu = to_gpu_format(format);
    if (!source_gpu) return std::unexpected(source_gpu.error());
    const auto target_gpu = to_gpu_format(target);
    if (!target_gpu) return std::unexpected(target_gpu.error());

    // Each frame is replaced by its converted top level only, so the count is 1 before the first
    // GPU call.
    mip_count = 1;
    for (auto& frame : frames) {
        auto converted = gpu_convert_frame(options, *source_gpu, *target_gpu, width, height, frame);
        if (!converted) return std::unexpected(converted.error());
        frame = std::move(*converted);
    }
    // The format changes only after every frame has been converted.
    format = target;
    return {};
}

}  // namespace quarn
