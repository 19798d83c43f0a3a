#include "src/export/export_context.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ombrel {

namespace {

std::filesystem::path executable_path() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return buffer;
#else
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
#endif
}

}  // namespace

const std::filesystem::path& default_output_directory() {
    static const std::filesystem::path folder = [] {
        auto base = executable_path().parent_path();
        if (base.empty()) base = "./";
        return base / "exported_files";
    }();
    return folder;
}

ExportContext make_export_context(const Catalogue& catalogue, quarn::Settings settings,
                                  std::shared_ptr<ExportQueue> queue) {
    return ExportContext{
        .settings = std::move(settings),
        .catalogue = catalogue,
        .queue = std::move(queue),
    };
}

std::filesystem::path output_root(const quarn::Settings& settings) {
    return settings.output_directory ? *settings.output_directory : default_output_directory();
}

}  // namespace ombrel
