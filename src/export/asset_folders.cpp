#include "src/export/asset_folders.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Attempts before a folder that keeps being removed under us is given up.
constexpr int ATTEMPTS = 8;

quarn::IoError folder_error(int error_number, const fs::path& folder) {
    return quarn::IoError::from_errno(error_number, "cannot create folder " + folder.string());
}

}  // namespace

quarn::IoResult<std::vector<fs::path>> make_folders(const fs::path& folder) {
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
                made.push_back(*at);
            } else if (error) {
                // An ancestor another export removed as empty since it was seen: start again.
                if (error != std::errc::no_such_file_or_directory) {
                    return std::unexpected(folder_error(error.value(), folder));
                }
                vanished = true;
            }
        }
        if (!vanished) return made;
    }
    return std::unexpected(folder_error(error.value(), folder));
}

void MadeFolders::add(const std::vector<fs::path>& made) {
    const std::lock_guard lock(mutex_);
    made_.insert(made_.end(), made.begin(), made.end());
}

void MadeFolders::remove_empty() {
    const std::lock_guard lock(mutex_);
    // A folder's path is longer than its parent's: the longest first empties parents in time.
    std::sort(made_.begin(), made_.end(),
              [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    // A folder that holds anything, another export's journal included, stays.
    for (const auto& folder : made_) (void)::rmdir(folder.c_str());
    made_.clear();
}

quarn::IoResult<void> AssetFolders::create(const fs::path& folder) {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        auto made = make_folders(folder);
        if (!made) return std::unexpected(made.error());
        if (made_ != nullptr) made_->add(*made);
        auto hold = quarn::FolderHold::take(folder);
        if (hold) {
            const std::lock_guard lock(mutex_);
            holds_.push_back(std::move(*hold));
            return {};
        }
        // Removed by another export before it was held: made again. Any other failure is left to
        // the writes into the folder, which name the file.
        if (hold.error() != std::errc::no_such_file_or_directory) return {};
    }
    return std::unexpected(folder_error(ENOENT, folder));
}

}  // namespace ombrel
