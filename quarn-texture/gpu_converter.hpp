// Conversion of one image frame on the GPU: the top mip level is drawn once through the converter
// shader into a texture of the target format and read back. Used by Image::convert for the
// changes of format that no CPU route covers (block-compressed sources, other channel widths or
// number kinds) and for the normal-map Z rebuild and the scale and bias of the options.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

#include "quarn-texture/image.hpp"
#include "quarn-texture/texture_error.hpp"

namespace quarn {

// Converts the top level (width x height) of `frame` from `source` to `target` on the shared GPU
// instance, which is created on first use. Returns the converted level, rows tightly packed.
// Blocks the calling thread until the result is read back; safe to call from several threads.
// Checked before the GPU is touched: a zero side or one beyond the device's limit is
// InvalidDimensions, a frame shorter than its top level FrameTooShort; integer, depth-stencil
// and block-compressed targets, and formats the device cannot sample or render to, are
// UnsupportedFormat. No GPU instance is NoDevice (a later call tries again); a lost device or a
// wait that does not end is ConversionFailed.
//
// The GPU objects are kept between calls (see gpu_converter_cache.hpp for what and how much):
// later calls of the same formats and size make none, others only the textures that changed.
TextureResult<std::vector<std::uint8_t>> gpu_convert_frame(ImageConvertOptions options, VkFormat source,
                                                           VkFormat target, std::uint32_t width, std::uint32_t height,
                                                           std::span<const std::uint8_t> frame);

// Drops every kept GPU object, so that the next conversions make them anew (the benchmarks time
// first calls so). Conversions running meanwhile finish on what they hold.
void gpu_converter_clear_cache();

class ConverterCache;
class ConversionSlot;

// gpu_convert_frame in its four steps, for the benchmark that times them apart: prepare, upload,
// run and read, in this order, make up gpu_convert_frame, with the same results and errors.
class GpuFrameConversion {
public:
    // The checks of gpu_convert_frame, then the set-up: takes a slot of kept GPU objects (or makes
    // one) and the pipeline (made on first use), fits the slot's buffers and textures to the frame
    // and records the commands. `frame` must outlive upload.
    static TextureResult<GpuFrameConversion> prepare(ImageConvertOptions options, VkFormat source, VkFormat target,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> frame);

    // Copies the frame's top level into the slot's staging buffer.
    void upload();

    // Submits the commands and waits for the GPU to finish them.
    TextureResult<void> run();

    // The converted top level, copied out of the read-back buffer.
    TextureResult<std::vector<std::uint8_t>> read() const;

    GpuFrameConversion(GpuFrameConversion&&) noexcept;
    GpuFrameConversion& operator=(GpuFrameConversion&&) = delete;
    // Gives the slot back for later conversions; frees it after a failure, and keeps it for good
    // when the GPU did not finish with it.
    ~GpuFrameConversion();

private:
    enum class SlotState { Reusable, Broken, InFlight };

    GpuFrameConversion(std::shared_ptr<ConverterCache> cache, std::span<const std::uint8_t> top_level,
                       std::uint64_t result_bytes);
    TextureError fail(std::exception_ptr error);

    std::shared_ptr<ConverterCache> cache_;
    std::unique_ptr<ConversionSlot> slot_;
    SlotState state_ = SlotState::Broken;
    std::span<const std::uint8_t> top_level_;
    std::uint64_t result_bytes_;
};

}  // namespace quarn
