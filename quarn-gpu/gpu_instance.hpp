// GpuInstance: the process's one GPU context — the Vulkan instance, the device, one graphics
// queue and the program's two shader modules (gpu_converter for image conversion, gpu_preview for
// the preview renderer). GpuInstance::get creates it on first use and then hands out the same
// object until the process ends; it is never destroyed or recreated, also not after a device
// loss. Image conversion and the preview renderer share it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan_raii.hpp>

#include "shaders/shader_modules.hpp"

namespace quarn {

// Why the GPU instance could not be created: the Vulkan error text (no loader, no driver, no
// device, a device without the required features).
struct GpuError {
    std::string message;
};

template <class T>
using GpuResult = std::expected<T, GpuError>;

// A compiled shader module: one Vulkan module per named entry point (see shaders/shader_modules).
class GpuShaderModule {
public:
    GpuShaderModule(const vk::raii::Device& device, const shaders::ShaderModuleSource& source);

    // The pipeline stage of the named entry point, or nothing when the module has none. The
    // returned structure points into this module and stays valid as long as it does.
    std::optional<vk::PipelineShaderStageCreateInfo> stage(std::string_view entry_point) const;

private:
    struct EntryPoint {
        std::string_view name;
        vk::ShaderStageFlagBits stage;
        vk::raii::ShaderModule module;
    };
    std::vector<EntryPoint> entry_points_;
};

class GpuInstance {
public:
    // The shared instance; creates it on the first call. Concurrent first callers wait for one
    // creation. A failed creation leaves nothing behind and the next call tries again.
    static GpuResult<const GpuInstance*> get();

    // Submits to the shared queue. Vulkan queues need external synchronisation, so every
    // submission of the program goes through here. Throws vk::SystemError as Vulkan-Hpp does.
    void submit(std::span<const vk::SubmitInfo> submits, vk::Fence fence) const;

    // The first memory type allowed by type_bits that has all of the flags.
    std::optional<std::uint32_t> memory_type(std::uint32_t type_bits, vk::MemoryPropertyFlags flags) const;

    // Memory of the first type that has all of `required` and `preferred`, else all of
    // `required`. Throws std::bad_alloc when no type fits, else as Vulkan-Hpp does.
    vk::raii::DeviceMemory allocate(const vk::MemoryRequirements& needs, vk::MemoryPropertyFlags required,
                                    vk::MemoryPropertyFlags preferred = {}) const;

    // Declared first: the loader must outlive every handle below.
    vk::raii::Context context;
    vk::raii::Instance instance;
    vk::raii::PhysicalDevice physical_device;
    vk::raii::Device device;
    std::uint32_t queue_family_index;
    GpuShaderModule converter_shader;
    GpuShaderModule preview_shader;

private:
    GpuInstance(vk::raii::Context loader, vk::raii::Instance vulkan_instance, vk::raii::PhysicalDevice adapter,
                std::uint32_t family);
    static GpuResult<GpuInstance*> create();

    vk::raii::Queue queue_;
    vk::PhysicalDeviceMemoryProperties memory_properties_;
    mutable std::mutex queue_mutex_;
};

// What the adapter choice looks at: its kind and whether one of its queue families draws.
struct GpuAdapterInfo {
    vk::PhysicalDeviceType type;
    bool has_graphics_queue;
};

// The adapter to use, preferring high performance: a discrete GPU before an integrated one,
// then virtual, then software; the first of equals in enumeration order. Adapters that cannot
// draw are never chosen.
std::optional<std::size_t> preferred_adapter(std::span<const GpuAdapterInfo> adapters);

}  // namespace quarn
