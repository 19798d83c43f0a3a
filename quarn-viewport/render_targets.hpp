// RenderTargets: what one frame size needs: the multisampled colour and depth targets, the
// single-sample colour target they resolve into, the framebuffer over the three and the
// read-back buffer with 256-byte-aligned rows.
#pragma once

#include <cstdint>

#include <vulkan/vulkan_raii.hpp>

#include "quarn-gpu/gpu_buffer.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-gpu/gpu_texture.hpp"

namespace quarn {

struct RenderTargets {
    GpuTexture color;
    GpuBuffer readback;
    GpuTexture depth;
    GpuTexture msaa;
    vk::raii::Framebuffer framebuffer;

    std::uint32_t width() const { return color.width; }
    std::uint32_t height() const { return color.height; }

    // Targets of width x height pixels (both at least 1). Throws as Vulkan-Hpp does.
    static RenderTargets create(const GpuInstance& gpu, vk::RenderPass render_pass, std::uint32_t width,
                                std::uint32_t height);
};

}  // namespace quarn
