// GPU frame conversion on the shared GpuInstance. One call takes a slot of kept GPU objects,
// fits it to the frame, copies the top level into its staging buffer, uploads that into a sampled
// texture, draws it once through the gpu_converter shader into a texture of the target format,
// copies that into the read-back buffer and waits for it. Vulkan copies rows tightly, so the
// result needs no un-padding.
//
// Refused before the GPU is touched: zero or oversized dimensions, frames shorter than their top
// level, integer and depth-stencil formats, and formats the device cannot sample (source) or
// render to (target).
#include "quarn-texture/gpu_converter.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-texture/gpu_conversion_slot.hpp"
#include "quarn-texture/gpu_converter_cache.hpp"
#include "quarn-texture/image_format_facts.hpp"

namespace quarn {
namespace {

// What the converter needs of a format: its texel or block size and how the shader maps its range.
struct FormatLayout {
    std::uint32_t block_size;  // 1 for plain texels, 4 for BC blocks
    std::uint32_t block_bytes;
    GpuNumber number;
};

// Integer and depth formats are missing on purpose: they can be neither sampled as float nor
// rendered as colour.
std::optional<FormatLayout> find_layout(VkFormat format) {
    const ImageFormatFacts* facts = gpu_format_facts(format);
    if (facts == nullptr || facts->gpu_number == GpuNumber::Integer || facts->gpu_number == GpuNumber::Depth) {
        return std::nullopt;
    }
    if (facts->block_bytes != 0) return FormatLayout{4, facts->block_bytes, facts->gpu_number};
    return FormatLayout{1, facts->bits_per_pixel / 8u, facts->gpu_number};
}

// The image format an error names for a GPU format: the first that maps to it.
TextureError unsupported(VkFormat format) {
    const ImageFormatFacts* facts = gpu_format_facts(format);
    return TextureError::UnsupportedFormat{facts != nullptr ? facts->format : ImageFormat::Unknown};
}

// Bytes of one tightly packed top level; saturates instead of wrapping, so that an absurd size
// can never look small.
std::uint64_t level_bytes(const FormatLayout& layout, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t columns = (std::uint64_t{width} + layout.block_size - 1) / layout.block_size;
    const std::uint64_t rows = (std::uint64_t{height} + layout.block_size - 1) / layout.block_size;
    const std::uint64_t blocks = columns * rows;  // both below 2^32: cannot wrap
    if (blocks > UINT64_MAX / layout.block_bytes) return UINT64_MAX;
    return blocks * layout.block_bytes;
}

OptionsUniform options_uniform(ImageConvertOptions options, const FormatLayout& source, const FormatLayout& target) {
    const bool invert_y = options.kind == ImageConvertOptions::ReconstructZInvertY ||
                          options.kind == ImageConvertOptions::ReconstructZIfBc5InvertY;
    const bool scale_bias = options.kind == ImageConvertOptions::ScaleBias;
    return {source.number == GpuNumber::Unorm,
            source.number == GpuNumber::Snorm,
            target.number == GpuNumber::Unorm,
            target.number == GpuNumber::Snorm,
            invert_y,
            scale_bias ? options.scale : 1.0f,
            scale_bias ? options.bias : 0.0f};
}

std::string_view fragment_entry(ImageConvertOptions::Kind kind, VkFormat source) {
    switch (kind) {
        case ImageConvertOptions::ReconstructZ:
        case ImageConvertOptions::ReconstructZInvertY: return "fs_rz_main";
        case ImageConvertOptions::ReconstructZIfBc5:
        case ImageConvertOptions::ReconstructZIfBc5InvertY:
            return source == VK_FORMAT_BC5_UNORM_BLOCK ? "fs_rz_main" : "fs_main";
        case ImageConvertOptions::ScaleBias: return "fs_sb_main";
        default: return "fs_main";
    }
}

// A conversion that does not finish in this time is given up.
constexpr auto WAIT_LIMIT = std::chrono::seconds(60);

// Keeps the slot of a conversion the GPU never finished, for good: the GPU may still use it.
void abandon(std::unique_ptr<ConversionSlot> slot) {
    static std::mutex mutex;
    static auto* abandoned = new std::vector<std::unique_ptr<ConversionSlot>>;
    const std::lock_guard lock(mutex);
    abandoned->push_back(std::move(slot));
}

}  // namespace

GpuFrameConversion::GpuFrameConversion(std::shared_ptr<ConverterCache> cache, std::span<const std::uint8_t> top_level,
                                       std::uint64_t result_bytes)
    : cache_(std::move(cache)), top_level_(top_level), result_bytes_(result_bytes) {}

GpuFrameConversion::GpuFrameConversion(GpuFrameConversion&&) noexcept = default;

GpuFrameConversion::~GpuFrameConversion() {
    if (!slot_) return;
    if (state_ == SlotState::Reusable) cache_->give_back(std::move(slot_));
    if (state_ == SlotState::InFlight) abandon(std::move(slot_));
}

TextureError GpuFrameConversion::fail(std::exception_ptr error) {
    state_ = SlotState::Broken;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return TextureError::Allocation{result_bytes_};
    } catch (const vk::OutOfHostMemoryError&) {
        return TextureError::Allocation{result_bytes_};
    } catch (const vk::OutOfDeviceMemoryError&) {
        return TextureError::Allocation{result_bytes_};
    } catch (...) {
        // A lost device or any other failure of the GPU: what was kept goes with it.
        if (cache_) forget_converter_cache(*cache_);
        return TextureError::ConversionFailed{};
    }
}

TextureResult<GpuFrameConversion> GpuFrameConversion::prepare(ImageConvertOptions options, VkFormat source,
                                                              VkFormat target, std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::span<const std::uint8_t> frame) {
    const std::optional<FormatLayout> source_layout = find_layout(source);
    if (!source_layout) return std::unexpected(unsupported(source));
    const std::optional<FormatLayout> target_layout = find_layout(target);
    if (!target_layout || target_layout->block_size != 1) {
        return std::unexpected(unsupported(target));
    }
    if (width == 0 || height == 0) {
        return std::unexpected(TextureError::InvalidDimensions{width, height});
    }
    const std::uint64_t source_bytes = level_bytes(*source_layout, width, height);
    if (frame.size() < source_bytes) return std::unexpected(TextureError::FrameTooShort{});

    GpuResult<const GpuInstance*> instance = GpuInstance::get();
    if (!instance) {
        return std::unexpected(
            TextureError::NoDevice{source_layout->block_size != 1, std::move(instance.error().message)});
    }
    const GpuInstance& gpu = **instance;

    const vk::PhysicalDeviceLimits limits = gpu.physical_device.getProperties().limits;
    if (width > std::min(limits.maxImageDimension2D, limits.maxFramebufferWidth) ||
        height > std::min(limits.maxImageDimension2D, limits.maxFramebufferHeight)) {
        return std::unexpected(TextureError::InvalidDimensions{width, height});
    }
    const auto sampled = vk::FormatFeatureFlagBits::eSampledImage | vk::FormatFeatureFlagBits::eTransferDst;
    const auto rendered = vk::FormatFeatureFlagBits::eColorAttachment | vk::FormatFeatureFlagBits::eTransferSrc;
    const auto source_format = static_cast<vk::Format>(source);
    const auto target_format = static_cast<vk::Format>(target);
    if ((gpu.physical_device.getFormatProperties(source_format).optimalTilingFeatures & sampled) != sampled) {
        return std::unexpected(unsupported(source));
    }
    if ((gpu.physical_device.getFormatProperties(target_format).optimalTilingFeatures & rendered) != rendered) {
        return std::unexpected(unsupported(target));
    }

    const std::uint64_t result_bytes = level_bytes(*target_layout, width, height);
    const ConversionShape shape{source_format, target_format, width, height, source_bytes, result_bytes};
    GpuFrameConversion conversion(nullptr, frame.first(source_bytes), result_bytes);
    try {
        conversion.cache_ = current_converter_cache(gpu);
        auto pipeline = conversion.cache_->pipeline(target_format, fragment_entry(options.kind, source));
        conversion.slot_ = conversion.cache_->take_slot();
        conversion.slot_->prepare(shape, std::move(pipeline), options_uniform(options, *source_layout, *target_layout));
        conversion.state_ = SlotState::Reusable;
    } catch (...) {
        return std::unexpected(conversion.fail(std::current_exception()));
    }
    return conversion;
}

void GpuFrameConversion::upload() { slot_->upload(top_level_); }

TextureResult<void> GpuFrameConversion::run() {
    try {
        state_ = SlotState::InFlight;
        if (!slot_->run(WAIT_LIMIT)) return std::unexpected(TextureError::ConversionFailed{});
        state_ = SlotState::Reusable;
        return {};
    } catch (...) {
        return std::unexpected(fail(std::current_exception()));
    }
}

TextureResult<std::vector<std::uint8_t>> GpuFrameConversion::read() const {
    try {
        return slot_->read();
    } catch (const std::bad_alloc&) {
        return std::unexpected(TextureError::Allocation{result_bytes_});
    }
}

TextureResult<std::vector<std::uint8_t>> gpu_convert_frame(ImageConvertOptions options, VkFormat source,
                                                           VkFormat target, std::uint32_t width, std::uint32_t height,
                                                           std::span<const std::uint8_t> frame) {
    TextureResult<GpuFrameConversion> conversion =
        GpuFrameConversion::prepare(options, source, target, width, height, frame);
    if (!conversion) return std::unexpected(conversion.error());
    conversion->upload();
    if (TextureResult<void> ran = conversion->run(); !ran) return std::unexpected(ran.error());
    return conversion->read();
}

void gpu_converter_clear_cache() { forget_converter_cache(); }

}  // namespace quarn
