#include "quarn-utils/folders.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Attempts before a folder that keeps being removed under us is given up.
constexpr int ATTEMPTS = 8;

IoError folder_error(int error_number, const fs::path& folder) {
    return IoError::from_errno(error_number, "cannot create folder " + folder.string());
}

}  // namespace

IoResult<std::vector<fs::path>> make_folders(const fs::path& folder) {
    std::error_code error;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::vector<fs::path> missing;  // deepest first
        for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
            const auto type = fs::status(at, error).type();
            if (type == fs::file_type::directory) break;
            if (type == fs::file_type::none) return std::unexpected(folder_error(error.value(), folder));
            if (type != fs::file_type::not_found) return std::unexpected(folder_error(ENOTDIR, folder));
            missing.push_back(at);
            if (at == at.parent_path()) break;
        }
        std::vector<fs::path> made;
        bool vanished = false;
        for (auto at = missing.rbegin(); at != missing.rend() && !vanished; ++at) {
            if (fs::create_directory(*at, error)) {
                made.insert(made.begin(), *at);
            } else if (error) {
                // An ancestor another writer removed as empty since it was seen, or this folder
                // made and removed again by others between mkdir and its check: start again, and
                // the next look tells a file in the way.
                if (error != std::errc::no_such_file_or_directory && error != std::errc::file_exists) {
                    remove_empty_folders(made);
                    return std::unexpected(folder_error(error.value(), folder));
                }
                vanished = true;
            }
        }
        if (!vanished) return made;
        remove_empty_folders(made);
    }
    return std::unexpected(folder_error(error.value(), folder));
}

void remove_empty_folders(const std::vector<fs::path>& made) {
    // A folder's path is longer than its parent's: the longest first empties parents in time.
    auto deepest_first = made;
    std::sort(deepest_first.begin(), deepest_first.end(),
              [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    // A folder that holds anything stays.
    for (const auto& folder : deepest_first) (void)::rmdir(folder.c_str());
}

}  // namespace quarn
