/*
 * Tests GpuInstance: that concurrent and later calls to get share one instance, that a failed
 * creation is retried, how preferred_adapter ranks adapters, which entry points each shader module
 * holds, and that every preview vertex and fragment pairing builds a graphics pipeline. The
 * GpuInstanceTest tests assert that get succeeds, so they need a working Vulkan device. The
 * adapter-choice test runs on plain data without one.
 */
#include "quarn-gpu/gpu_instance.hpp"

#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "quarn-gpu/tests/vulkan_validation.hpp"

namespace quarn {
namespace {

using GpuInstanceTest = testing::GpuTest;

TEST_F(GpuInstanceTest, ConcurrentFirstCallsShareOneInstance) {
    constexpr int threads = 8;
    // Each result starts as an error, so a thread that never stored its result fails the check
    // below.
    std::vector<GpuResult<const GpuInstance*>> results(threads, std::unexpected(GpuError{"not run"}));
    // The latch holds all eight threads until each has arrived, so their first calls to get
    // overlap as closely as possible.
    std::latch start(threads);
    std::vector<std::jthread> callers;
    for (int i = 0; i < threads; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = GpuInstance::get();
        });
    }
    // Destroying the jthreads joins them, so every result is written before it is read.
    callers.clear();
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, *results[0]);
    }
    // A call after the first creation takes the fast path and must return the same pointer.
    const auto later = GpuInstance::get();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(*later, *results[0]);
}

TEST_F(GpuInstanceTest, NoDriverFailsAndALaterCallRetries) {
    // Each creation attempt must start from scratch, so this runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, with both driver-list variables pointing at a missing file, the loader finds
    // no driver and get must fail with a message. Once the variables are removed, the same process
    // must succeed, and a third call must return that same instance.
    EXPECT_EXIT(
        {
            ::setenv("VK_DRIVER_FILES", "/nonexistent/ombrel_icd.json", 1);
            ::setenv("VK_ICD_FILENAMES", "/nonexistent/ombrel_icd.json", 1);
            const auto hidden = GpuInstance::get();
            ::unsetenv("VK_DRIVER_FILES");
            ::unsetenv("VK_ICD_FILENAMES");
            const auto visible = GpuInstance::get();
            const auto again = GpuInstance::get();
            const bool ok = !hidden && !hidden.error().message.empty() && visible && again && *again == *visible;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GpuAdapterChoice, PrefersHighPerformanceAdaptersThatCanDraw) {
    using Type = vk::PhysicalDeviceType;
    struct Case {
        std::vector<GpuAdapterInfo> adapters;
        std::optional<std::size_t> chosen;
    };
    // Traces: {CPU, integrated, virtual} ranks 3, 1, 2 and picks index 1; {other, CPU} ranks 4, 3
    // and picks 1; two discrete GPUs tie and the first wins; an adapter without a graphics queue
    // is skipped even when discrete; an empty list or no drawing adapter gives nothing.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{Type::eCpu, true}}, 0},
        {{{Type::eIntegratedGpu, true}, {Type::eDiscreteGpu, true}}, 1},
        {{{Type::eCpu, true}, {Type::eIntegratedGpu, true}, {Type::eVirtualGpu, true}}, 1},
        {{{Type::eDiscreteGpu, false}, {Type::eIntegratedGpu, true}}, 1},
        {{{Type::eDiscreteGpu, true}, {Type::eDiscreteGpu, true}}, 0},
        {{{Type::eOther, true}, {Type::eCpu, true}}, 1},
        {{{Type::eCpu, false}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preferred_adapter(c.adapters), c.chosen) << "with " << c.adapters.size() << " adapters";
    }
}

TEST_F(GpuInstanceTest, ShaderModulesHoldTheirEntryPoints) {
    const auto gpu = GpuInstance::get();
    ASSERT_TRUE(gpu.has_value()) << gpu.error().message;
    using Stage = vk::ShaderStageFlagBits;
    struct Case {
        const GpuShaderModule* module;
        const char* entry_point;
        Stage stage;
    };
    const GpuShaderModule& converter = (*gpu)->converter_shader;
    const GpuShaderModule& preview = (*gpu)->preview_shader;
    const Case cases[] = {
        {&converter, "vs_main", Stage::eVertex},        {&converter, "fs_main", Stage::eFragment},
        {&converter, "fs_rz_main", Stage::eFragment},   {&converter, "fs_sb_main", Stage::eFragment},
        {&preview, "vs_main", Stage::eVertex},          {&preview, "fs_main", Stage::eFragment},
        {&preview, "fs_main_nocull", Stage::eFragment}, {&preview, "vs_grid_main", Stage::eVertex},
        {&preview, "fs_grid_main", Stage::eFragment},   {&preview, "vs_bone_main", Stage::eVertex},
        {&preview, "fs_bone_main", Stage::eFragment},   {&preview, "vs_image_main", Stage::eVertex},
        {&preview, "fs_image_main", Stage::eFragment},  {&preview, "fs_image_grayscale", Stage::eFragment},
    };
    for (const Case& c : cases) {
        const auto stage = c.module->stage(c.entry_point);
        ASSERT_TRUE(stage.has_value()) << c.entry_point;
        EXPECT_EQ(stage->stage, c.stage) << c.entry_point;
        // Every stage names the function "main", whatever the entry point.
        EXPECT_STREQ(stage->pName, "main");
    }
    // Entry points do not cross modules: the converter lacks vs_grid_main and the preview lacks
    // fs_rz_main.
    EXPECT_FALSE(converter.stage("vs_grid_main").has_value());
    EXPECT_FALSE(preview.stage("fs_rz_main").has_value());
}

// Builds every pipeline of the preview renderer from the preview module, with the vertex
// layouts and bindings the renderer uses: a mismatch between the stages or with the layouts
// shows up as a validation error.
TEST_F(GpuInstanceTest, PreviewEntryPointsLinkIntoPipelines) {
    const auto gpu = GpuInstance::get();
    ASSERT_TRUE(gpu.has_value()) << gpu.error().message;
    const vk::raii::Device& device = (*gpu)->device;
    // Four samples on both attachments, since a pipeline's sample count must match its subpass's
    // attachments.
    constexpr auto samples = vk::SampleCountFlagBits::e4;

    // Colour then depth, matching the attachment references below at indices 0 and 1.
    const vk::AttachmentDescription attachments[] = {
        {{},
         vk::Format::eR8G8B8A8Unorm,
         samples,
         vk::AttachmentLoadOp::eClear,
         vk::AttachmentStoreOp::eDontCare,
         vk::AttachmentLoadOp::eDontCare,
         vk::AttachmentStoreOp::eDontCare,
         vk::ImageLayout::eUndefined,
         vk::ImageLayout::eColorAttachmentOptimal},
        {{},
         vk::Format::eD32Sfloat,
         samples,
         vk::AttachmentLoadOp::eClear,
         vk::AttachmentStoreOp::eDontCare,
         vk::AttachmentLoadOp::eDontCare,
         vk::AttachmentStoreOp::eDontCare,
         vk::ImageLayout::eUndefined,
         vk::ImageLayout::eDepthStencilAttachmentOptimal},
    };
    const vk::AttachmentReference color_ref(0, vk::ImageLayout::eColorAttachmentOptimal);
    const vk::AttachmentReference depth_ref(1, vk::ImageLayout::eDepthStencilAttachmentOptimal);
    const vk::SubpassDescription subpass({}, vk::PipelineBindPoint::eGraphics, {}, color_ref, {}, &depth_ref);
    const vk::raii::RenderPass render_pass(device, vk::RenderPassCreateInfo({}, attachments, subpass));

    // Set 0 holds the camera uniform for both stages. Set 1, used only by textured pipelines,
    // holds a sampled image at binding 0 and a sampler at binding 1.
    const vk::DescriptorSetLayoutBinding camera_binding(
        0, vk::DescriptorType::eUniformBuffer, 1,
        vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment);
    const vk::DescriptorSetLayoutBinding texture_bindings[] = {
        {0, vk::DescriptorType::eSampledImage, 1, vk::ShaderStageFlagBits::eFragment},
        {1, vk::DescriptorType::eSampler, 1, vk::ShaderStageFlagBits::eFragment},
    };
    const vk::raii::DescriptorSetLayout camera_layout(device, vk::DescriptorSetLayoutCreateInfo({}, camera_binding));
    const vk::raii::DescriptorSetLayout texture_layout(device, vk::DescriptorSetLayoutCreateInfo({}, texture_bindings));
    const vk::DescriptorSetLayout plain_sets[] = {*camera_layout};
    const vk::DescriptorSetLayout textured_sets[] = {*camera_layout, *texture_layout};
    const vk::raii::PipelineLayout plain_layout(device, vk::PipelineLayoutCreateInfo({}, plain_sets));
    const vk::raii::PipelineLayout textured_layout(device, vk::PipelineLayoutCreateInfo({}, textured_sets));

    using F = vk::Format;
    using Attribute = vk::VertexInputAttributeDescription;
    // Offsets and strides: mesh is a 12-byte position, another three-float attribute at 12 and two
    // floats at 24, 32 in all; grid is 12 + 12 = 24; bone is one 12-byte position; image is 12 + 8
    // = 20.
    const std::vector<Attribute> mesh = {
        {0, 0, F::eR32G32B32Sfloat, 0}, {1, 0, F::eR32G32B32Sfloat, 12}, {2, 0, F::eR32G32Sfloat, 24}};
    const std::vector<Attribute> grid = {{0, 0, F::eR32G32B32Sfloat, 0}, {1, 0, F::eR32G32B32Sfloat, 12}};
    const std::vector<Attribute> bone = {{0, 0, F::eR32G32B32Sfloat, 0}};
    const std::vector<Attribute> image = {{0, 0, F::eR32G32B32Sfloat, 0}, {1, 0, F::eR32G32Sfloat, 12}};
    struct Case {
        const char* vertex;
        const char* fragment;
        const std::vector<Attribute>* attributes;
        std::uint32_t stride;
        vk::PrimitiveTopology topology;
        bool textured;
    };
    using T = vk::PrimitiveTopology;
    // Every vertex and fragment pairing the preview uses; textured ones take the two-set layout.
    const Case cases[] = {
        {"vs_main", "fs_main", &mesh, 32, T::eTriangleList, true},
        {"vs_main", "fs_main_nocull", &mesh, 32, T::eTriangleList, true},
        {"vs_grid_main", "fs_grid_main", &grid, 24, T::eLineList, false},
        {"vs_bone_main", "fs_bone_main", &bone, 12, T::eLineList, false},
        {"vs_image_main", "fs_image_main", &image, 20, T::eTriangleList, true},
        {"vs_image_main", "fs_image_grayscale", &image, 20, T::eTriangleList, true},
    };
    const GpuShaderModule& preview = (*gpu)->preview_shader;
    for (const Case& c : cases) {
        const auto vertex = preview.stage(c.vertex);
        const auto fragment = preview.stage(c.fragment);
        ASSERT_TRUE(vertex && fragment) << c.vertex << " " << c.fragment;
        const vk::PipelineShaderStageCreateInfo stages[] = {*vertex, *fragment};
        const vk::VertexInputBindingDescription binding(0, c.stride);
        const vk::PipelineVertexInputStateCreateInfo vertex_input({}, binding, *c.attributes);
        const vk::PipelineInputAssemblyStateCreateInfo assembly({}, c.topology);
        // Viewport and scissor are dynamic, so only their counts are given here.
        const vk::PipelineViewportStateCreateInfo viewport({}, 1, nullptr, 1, nullptr);
        // Line polygon mode needs the fillModeNonSolid feature that create_device enables.
        const vk::PipelineRasterizationStateCreateInfo raster({}, false, false, vk::PolygonMode::eLine,
                                                              vk::CullModeFlagBits::eBack,
                                                              vk::FrontFace::eCounterClockwise, false, 0, 0, 0, 1.0f);
        const vk::PipelineMultisampleStateCreateInfo multisample({}, samples);
        // Depth test and write are on, so the pipeline relies on the subpass's depth attachment.
        const vk::PipelineDepthStencilStateCreateInfo depth({}, true, true, vk::CompareOp::eLess);
        const vk::PipelineColorBlendAttachmentState blend(
            false, {}, {}, {}, {}, {}, {},
            vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG | vk::ColorComponentFlagBits::eB |
                vk::ColorComponentFlagBits::eA);
        const vk::PipelineColorBlendStateCreateInfo color_blend({}, false, {}, blend);
        const vk::DynamicState dynamic_states[] = {vk::DynamicState::eViewport, vk::DynamicState::eScissor};
        const vk::PipelineDynamicStateCreateInfo dynamic({}, dynamic_states);
        // No tessellation state (the nullptr); the pipeline is built for subpass 0 of the render
        // pass above.
        const vk::GraphicsPipelineCreateInfo info({}, stages, &vertex_input, &assembly, nullptr, &viewport, &raster,
                                                  &multisample, &depth, &color_blend, &dynamic,
                                                  c.textured ? *textured_layout : *plain_layout, *render_pass, 0);
        // No pipeline cache; each pipeline is built and destroyed at once, since only its creation
        // is under test.
        EXPECT_NO_THROW(vk::raii::Pipeline(device, nullptr, info)) << c.vertex << " " << c.fragment;
    }
}

}  // namespace
}  // namespace quarn
