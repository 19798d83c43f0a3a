/*
 * Finds the running program's folder: on Windows from its own module file name, elsewhere from the
 * /proc/self/exe link, giving an empty path on any failure.
 */
#include "quarn-utils/executable_folder.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace quarn {

std::filesystem::path executable_folder() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer's size means the name was cut short, so no folder is given.
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path.parent_path();
#endif
}

}  // namespace quarn
