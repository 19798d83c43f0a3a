/*
 * Gives fuzz targets a per-process folder under the temp directory, created on first use of
 * work_folder and removed at exit, into which inputs are written as files; stored_entry wraps the
 * bytes as an archive entry whose raw size equals its stored size, overwriting the same file on
 * each call.
 */
#include "fuzz/fuzz_target.hpp"

#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace ombrel::fuzz {
namespace {

struct WorkFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("ombrel-fuzz-" + std::to_string(::getpid()));
    WorkFolder() { std::filesystem::create_directories(path); }
    ~WorkFolder() {
        // Removal errors are ignored so the destructor, run at exit, does not throw.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& work_folder() {
    static const WorkFolder folder;
    return folder.path;
}

std::filesystem::path write_input(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto path = work_folder() / name;
    // Truncating keeps no tail of a longer, earlier input in the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<std::uint8_t> with_kind(std::uint8_t kind, std::vector<std::uint8_t> entry) {
    entry.insert(entry.begin(), kind);
    return entry;
}

ResourceLocation stored_entry(std::span<const std::uint8_t> bytes) {
    ResourceLocation location;
    location.name = "fuzz";
    location.archive = archive_handle(write_input("entry.resources", bytes));
    location.stored_size = bytes.size();
    location.raw_size = bytes.size();
    return location;
}

}  // namespace ombrel::fuzz
