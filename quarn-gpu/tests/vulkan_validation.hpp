// Every GPU test runs under the Khronos validation layer. Including this header switches the
// layer on for each Vulkan instance the test program creates (through the loader's environment,
// before main) and writes the layer's messages to a log; GpuTest fails a test whose run added
// anything to that log. It also gives LeakSanitizer the suppressions of vulkan_driver.supp, so
// that the GPU test programs run clean also outside scripts/test.sh.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <vulkan/vulkan_raii.hpp>

extern "C" __attribute__((used, visibility("default"))) inline const char* __lsan_default_suppressions() {
    return "leak:libvulkan_lvp.so\n"
           "leak:libVkLayer_khronos_validation.so\n";
}

namespace quarn::testing {

class ValidationLog {
public:
    ValidationLog()
        : folder_(std::filesystem::temp_directory_path() / ("ombrel-vulkan-validation-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        std::ofstream settings(folder_ / "vk_layer_settings.txt");
        settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                 << "khronos_validation.report_flags = error,warn\n"
                 << "khronos_validation.enables = "
                    "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT\n"
                 << "khronos_validation.log_filename = " << path().string() << "\n";
        ::setenv("VK_LAYER_SETTINGS_PATH", folder_.c_str(), 1);
        ::setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    }
    ~ValidationLog() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ValidationLog(const ValidationLog&) = delete;
    ValidationLog& operator=(const ValidationLog&) = delete;

    std::filesystem::path path() const { return folder_ / "validation.log"; }

    // The log from byte `from` on.
    std::string read_from(std::uintmax_t from) const {
        std::ifstream log(path(), std::ios::binary);
        if (!log) {
            return {};
        }
        log.seekg(static_cast<std::streamoff>(from));
        return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    }

    std::uintmax_t size() const {
        std::error_code missing;
        const std::uintmax_t bytes = std::filesystem::file_size(path(), missing);
        return missing ? 0 : bytes;
    }

private:
    std::filesystem::path folder_;
};

inline ValidationLog validation_log;

inline bool validation_layer_installed() {
    try {
        vk::raii::Context context;
        for (const vk::LayerProperties& layer : context.enumerateInstanceLayerProperties()) {
            if (std::string_view(layer.layerName.data()) == "VK_LAYER_KHRONOS_validation") {
                return true;
            }
        }
    } catch (const std::exception&) {}
    return false;
}

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool installed = validation_layer_installed();
        ASSERT_TRUE(installed) << "the Khronos validation layer is not installed";
        log_start_ = validation_log.size();
    }
    void TearDown() override {
        const std::string messages = validation_log.read_from(log_start_);
        EXPECT_TRUE(messages.empty()) << "Vulkan validation reported:\n" << messages;
    }

private:
    std::uintmax_t log_start_ = 0;
};

}  // namespace quarn::testing
