/*
 * Checks that GpuReusedTexture::fit rebuilds its texture only when the requested description
 * differs from the current one, and that memory_bytes never falls. It rises only when a texture
 * larger than any earlier one is made. The test runs under the GpuTest fixture, so any
 * validation-layer message logged during the run also fails it. One texture object goes through
 * every step in order, so each row's expectation depends on the rows before it.
 */
#include "quarn-gpu/gpu_texture.hpp"

#include <cstdint>

#include "quarn-gpu/tests/vulkan_validation.hpp"

namespace quarn {
namespace {

using GpuReusedTextureTest = testing::GpuTest;

// After the 128 step, asking for 64 again rebuilds because the description differs, yet
// memory_bytes stays at the figure the 128 texture reached.
TEST_F(GpuReusedTextureTest, MakesTexturesAnewOnlyWhenAskedForAnotherAndKeepsTheLargestMemory) {
    const auto gpu = GpuInstance::get();
    ASSERT_TRUE(gpu.has_value()) << gpu.error().message;
    struct Step {
        const char* name;
        vk::Format format;
        std::uint32_t side;
        vk::ImageUsageFlags usage;
        bool made_anew;
        bool memory_grows;
    };
    using U = vk::ImageUsageFlagBits;
    constexpr auto RGBA8 = vk::Format::eR8G8B8A8Unorm;
    // made_anew is what fit must return; memory_grows chooses between "strictly more than before"
    // and "exactly the same".
    const Step steps[] = {
        {"the first", RGBA8, 64, U::eSampled, true, true},
        {"the same again", RGBA8, 64, U::eSampled, false, false},
        {"a smaller one", RGBA8, 16, U::eSampled, true, false},
        {"another format", vk::Format::eR16G16B16A16Sfloat, 16, U::eSampled, true, false},
        {"another usage", vk::Format::eR16G16B16A16Sfloat, 16, U::eColorAttachment, true, false},
        {"a larger one than any before", RGBA8, 128, U::eSampled, true, true},
        {"the first again", RGBA8, 64, U::eSampled, true, false},
    };
    GpuReusedTexture texture;
    for (const Step& step : steps) {
        // Read before fit, so each step is compared with the state the previous step left; the
        // first step is compared with the empty texture's figure.
        const std::uint64_t memory_before = texture.memory_bytes();
        const GpuTextureDesc desc{step.format, step.side, step.side, step.usage};
        EXPECT_EQ(texture.fit(**gpu, desc), step.made_anew) << step.name;
        EXPECT_EQ(texture.desc(), desc) << step.name;
        if (step.memory_grows) {
            EXPECT_GT(texture.memory_bytes(), memory_before) << step.name;
        } else {
            // Unchanged means equal, so a smaller or re-formatted texture must not lower the
            // figure either.
            EXPECT_EQ(texture.memory_bytes(), memory_before) << step.name;
        }
    }
}

}  // namespace
}  // namespace quarn
