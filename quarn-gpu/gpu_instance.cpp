// Creation of the shared GPU instance. The instance asks for no layer and no extension: the
// device draws off-screen only, and validation is switched on from outside (the tests do so
// through the loader's environment).
#include "quarn-gpu/gpu_instance.hpp"

#include <atomic>
#include <exception>
#include <new>

namespace quarn {

namespace {

// Lower is better: high-performance adapters first.
int adapter_rank(vk::PhysicalDeviceType type) {
    // Only the device type is ranked; memory size and other limits are not looked at.
    switch (type) {
        case vk::PhysicalDeviceType::eDiscreteGpu: return 0;
        case vk::PhysicalDeviceType::eIntegratedGpu: return 1;
        case vk::PhysicalDeviceType::eVirtualGpu: return 2;
        case vk::PhysicalDeviceType::eCpu: return 3;
        // eOther and any unknown type rank last, after software devices.
        default: return 4;
    }
}

std::optional<std::uint32_t> graphics_queue_family(const vk::raii::PhysicalDevice& device) {
    const auto families = device.getQueueFamilyProperties();
    // The first family that has graphics wins; a family with zero queues is skipped.
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if (families[i].queueFlags & vk::QueueFlagBits::eGraphics && families[i].queueCount > 0) {
            return i;
        }
    }
    return std::nullopt;
}

// BC sampling for block-compressed frames, line polygon mode for the preview's wireframe.
std::optional<std::string> missing_feature(const vk::raii::PhysicalDevice& device) {
    // create_device enables both features, so an adapter lacking either is refused here rather
    // than failing at device creation.
    const vk::PhysicalDeviceFeatures offered = device.getFeatures();
    if (!offered.textureCompressionBC) {
        return "the Vulkan device does not support BC texture compression";
    }
    if (!offered.fillModeNonSolid) {
        return "the Vulkan device does not support line polygon mode";
    }
    return std::nullopt;
}

vk::raii::Device create_device(const vk::raii::PhysicalDevice& physical_device, std::uint32_t queue_family_index) {
    const float priority = 1.0f;
    const vk::DeviceQueueCreateInfo queue_info({}, queue_family_index, 1, &priority);
    vk::PhysicalDeviceFeatures features;
    features.textureCompressionBC = VK_TRUE;
    features.fillModeNonSolid = VK_TRUE;
    return vk::raii::Device(physical_device, vk::DeviceCreateInfo({}, queue_info, {}, {}, &features));
}

vk::ShaderStageFlagBits vulkan_stage(shaders::ShaderStage stage) {
    return stage == shaders::ShaderStage::Vertex ? vk::ShaderStageFlagBits::eVertex
                                                 : vk::ShaderStageFlagBits::eFragment;
}

}  // namespace

// Builds one Vulkan module per entry point from that entry's own SPIR-V, in the source's order.
// Names are kept as string_view, so the source's name storage must outlive this object.
GpuShaderModule::GpuShaderModule(const vk::raii::Device& device, const shaders::ShaderModuleSource& source) {
    entry_points_.reserve(source.entry_points.size());
    for (const shaders::ShaderEntryPoint& entry : source.entry_points) {
        const vk::ShaderModuleCreateInfo info({}, entry.spirv.size_bytes(), entry.spirv.data());
        entry_points_.push_back({entry.name, vulkan_stage(entry.stage), device.createShaderModule(info)});
    }
}

std::optional<vk::PipelineShaderStageCreateInfo> GpuShaderModule::stage(std::string_view entry_point) const {
    for (const EntryPoint& entry : entry_points_) {
        if (entry.name == entry_point) {
            // The stage always names the function "main"; which entry point runs is chosen by
            // handing over that entry's module.
            return vk::PipelineShaderStageCreateInfo({}, entry.stage, *entry.module, "main");
        }
    }
    return std::nullopt;
}

// Only a strictly better rank replaces the current pick, so ties keep the lower index.
std::optional<std::size_t> preferred_adapter(std::span<const GpuAdapterInfo> adapters) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (!adapters[i].has_graphics_queue) {
            continue;
        }
        if (!best || adapter_rank(adapters[i].type) < adapter_rank(adapters[*best].type)) {
            best = i;
        }
    }
    return best;
}

// Members are built in declaration order: device is created from the physical_device member
// already moved in, and the shader modules and queue come after the device.
GpuInstance::GpuInstance(vk::raii::Context loader, vk::raii::Instance vulkan_instance, vk::raii::PhysicalDevice adapter,
                         std::uint32_t family)
    : context(std::move(loader)),
      instance(std::move(vulkan_instance)),
      physical_device(std::move(adapter)),
      device(create_device(physical_device, family)),
      queue_family_index(family),
      converter_shader(device, shaders::gpu_converter()),
      preview_shader(device, shaders::gpu_preview()),
      queue_(device, family, 0),
      memory_properties_(physical_device.getMemoryProperties()) {}

// Builds the loader, instance and device in turn. Any exception on the way becomes a GpuError, and
// the objects made so far are released as the scope unwinds.
GpuResult<GpuInstance*> GpuInstance::create() {
    try {
        vk::raii::Context context;
        const vk::ApplicationInfo application("ombrel", 0, nullptr, 0, VK_API_VERSION_1_1);
        vk::raii::Instance instance(context, vk::InstanceCreateInfo({}, &application));
        vk::raii::PhysicalDevices adapters(instance);

        std::vector<GpuAdapterInfo> infos;
        // families runs parallel to infos, so the chosen index picks the queue family found for
        // the same adapter.
        std::vector<std::optional<std::uint32_t>> families;
        for (const vk::raii::PhysicalDevice& adapter : adapters) {
            families.push_back(graphics_queue_family(adapter));
            infos.push_back({adapter.getProperties().deviceType, families.back().has_value()});
        }
        const std::optional<std::size_t> chosen = preferred_adapter(infos);
        if (!chosen) {
            return std::unexpected(GpuError{"no Vulkan adapter that can draw was found"});
        }
        // Features are checked on the chosen adapter only; if it lacks one, creation fails without
        // trying another adapter.
        if (auto missing = missing_feature(adapters[*chosen])) {
            return std::unexpected(GpuError{std::move(*missing)});
        }
        // Heap-allocated and handed to get, which keeps it for the rest of the process.
        return new GpuInstance(std::move(context), std::move(instance), std::move(adapters[*chosen]),
                               *families[*chosen]);
    } catch (const std::exception& error) {
        return std::unexpected(GpuError{error.what()});
    }
}

GpuResult<const GpuInstance*> GpuInstance::get() {
    // Filled once for good; the instance is deliberately never freed.
    static std::atomic<const GpuInstance*> ready{nullptr};
    static std::mutex creating;
    // Fast path: once the instance is published, callers return without locking. The acquire load
    // pairs with the release store below, so the instance's members are seen fully built.
    if (const GpuInstance* instance = ready.load(std::memory_order_acquire)) {
        return instance;
    }
    const std::lock_guard lock(creating);
    // Checked again under the lock, because a thread that waited here while another created the
    // instance must return that one instead of making a second.
    if (const GpuInstance* instance = ready.load(std::memory_order_acquire)) {
        return instance;
    }
    GpuResult<GpuInstance*> created = create();
    // On failure ready stays null, so the next call takes the lock and tries again.
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    ready.store(*created, std::memory_order_release);
    return *created;
}

void GpuInstance::submit(std::span<const vk::SubmitInfo> submits, vk::Fence fence) const {
    // The lock puts submissions from every thread onto the one queue one at a time.
    const std::lock_guard lock(queue_mutex_);
    queue_.submit(vk::ArrayProxy<const vk::SubmitInfo>(static_cast<std::uint32_t>(submits.size()), submits.data()),
                  fence);
}

std::optional<std::uint32_t> GpuInstance::memory_type(std::uint32_t type_bits, vk::MemoryPropertyFlags flags) const {
    for (std::uint32_t i = 0; i < memory_properties_.memoryTypeCount; ++i) {
        // Example: type_bits 0b1010 with host-visible asked for returns 1 if type 1 is
        // host-visible, else 3 if type 3 is, else nothing.
        if ((type_bits & (1u << i)) != 0 && (memory_properties_.memoryTypes[i].propertyFlags & flags) == flags) {
            return i;
        }
    }
    return std::nullopt;
}

vk::raii::DeviceMemory GpuInstance::allocate(const vk::MemoryRequirements& needs, vk::MemoryPropertyFlags required,
                                             vk::MemoryPropertyFlags preferred) const {
    // Example: a read-back buffer gives host-cached as preferred. On a device with no cached,
    // host-visible, coherent type, the second lookup falls back to plain host-visible coherent
    // memory.
    std::optional<std::uint32_t> type = memory_type(needs.memoryTypeBits, required | preferred);
    if (!type) type = memory_type(needs.memoryTypeBits, required);
    // std::bad_alloc when even the required flags match no allowed type.
    if (!type) throw std::bad_alloc();
    return vk::raii::DeviceMemory(device, vk::MemoryAllocateInfo(needs.size, *type));
}

}  // namespace quarn
