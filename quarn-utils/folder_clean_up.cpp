#include "quarn-utils/folder_clean_up.hpp"

#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "quarn-utils/file_lock.hpp"
#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/folder_journal.hpp"
#include "quarn-utils/hidden_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

struct Cleaned {
    std::mutex mutex;
    std::set<std::string> folders;  // in this run
};

Cleaned& cleaned() {
    static Cleaned instance;
    return instance;
}

// Whether `folder` is noted as cleaned in this run; notes it.
bool noted(const fs::path& folder) {
    auto& shared = cleaned();
    const std::lock_guard lock(shared.mutex);
    return !shared.folders.insert(folder.native()).second;
}

// Removes the new file at `path` when its writer is gone: its lock can be had. The file is removed
// while the lock is held, so a writer that waited for its own lock finds it removed, and makes
// another.
void remove_if_writer_gone(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return;
    if (lock_file(descriptor, LockKind::Shared, false).held()) (void)remove_file(path);
    ::close(descriptor);
}

// Why the file at `path` cannot be locked, if so: tried where the folder has no journal, which a
// folder without locks is never given, since only its holder may remove it.
std::error_code lock_failure(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return {};
    const auto lock = lock_file(descriptor, LockKind::Shared, false);
    ::close(descriptor);
    return lock.error;
}

}  // namespace

void clean_up_once(const fs::path& folder) {
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    if (noted(listed)) return;
    std::vector<std::pair<fs::path, HiddenKind>> hidden;
    bool journal = false;
    std::error_code error;
    for (fs::directory_iterator entry(listed, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (!name.starts_with('.')) continue;
        std::error_code ignored;
        if (entry->symlink_status(ignored).type() != fs::file_type::regular) continue;
        if (name == JOURNAL_NAME) journal = true;
        if (const auto kind = hidden_kind(name)) hidden.emplace_back(entry->path(), *kind);
    }
    if (!journal && hidden.empty()) return;
    const FolderJournal locked(listed, journal ? std::error_code() : lock_failure(hidden.front().first));
    if (!locked.locked() || locked.refusal()) return;
    for (const auto& [path, kind] : hidden) {
        if (kind == HiddenKind::Old) {
            (void)remove_file(path);
        } else {
            remove_if_writer_gone(path);
        }
    }
}

void note_made_folder(const fs::path& folder) { (void)noted(folder.empty() ? fs::path(".") : folder); }

void clean_up_folders_again() {
    auto& shared = cleaned();
    const std::lock_guard lock(shared.mutex);
    shared.folders.clear();
}

}  // namespace quarn
