#include "quarn-utils/partial_files.hpp"

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/hidden_names.hpp"
#include "quarn-utils/journal_records.hpp"
#include "quarn-utils/pair_steps.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A journal is a few records per pair: one this large is no journal of ours.
constexpr off_t MAX_JOURNAL_BYTES = 64 << 20;

// A descriptor closed when it goes.
struct Descriptor {
    int value = -1;
    ~Descriptor() {
        if (value >= 0) ::close(value);
    }
};

// The text of the journal at `path` when its writer is dead: it is locked through `held` for the
// rest of the clean-up. Nothing when a writer or another clean-up holds it, or it is gone.
std::optional<std::string> take_dead_journal(const fs::path& path, Descriptor& held) {
    held.value = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (held.value < 0 || ::flock(held.value, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    // Still the file at that name: not one removed since it was opened.
    struct stat opened {
    }, named{};
    if (::fstat(held.value, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
        !S_ISREG(opened.st_mode) || opened.st_size > MAX_JOURNAL_BYTES)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(opened.st_size), '\0');
    std::size_t read = 0;
    while (read < text.size()) {
        const auto got = ::pread(held.value, text.data() + read, text.size() - read, static_cast<off_t>(read));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        read += static_cast<std::size_t>(got);
    }
    text.resize(read);
    return text;
}

// Finishes what the dead journal `journal` of `salt` records and removes `files`, its hidden
// files, then the journal.
void clean_up_journal(const fs::path& folder, const std::string& salt, const fs::path& journal,
                      const std::vector<fs::path>& files) {
    Descriptor held;
    const auto text = take_dead_journal(journal, held);
    if (!text) return;
    const auto records = read_journal(*text, salt);
    if (!records) return;  // not begun, or not ours

    const FolderLock lock(folder);
    bool settled = true;
    std::set<fs::path> recorded;  // removed by the pair steps only, each once it proved ours
    for (const auto& record : records->pairs) {
        const PairPaths paths(folder, salt, record);
        if (records->undone.contains(record.main.serial) || !finish_pair(paths, record)) {
            settled = undo_pair(paths, record) && settled;
        }
        recorded.insert({paths.main_partial, paths.companion_partial, paths.kept});
    }
    if (!settled) return;
    for (const auto& file : files) {
        if (!recorded.contains(file)) (void)remove_file(file);
    }
    (void)remove_file(journal);
}

}  // namespace

bool clean_up_folder(const fs::path& folder) {
    std::map<std::string, fs::path> journals;             // by salt
    std::map<std::string, std::vector<fs::path>> hidden;  // partial and kept files, by salt
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (!name.starts_with('.')) continue;
        const auto parsed = parse_hidden_name(name);
        std::error_code ignored;
        if (!parsed || entry->symlink_status(ignored).type() != fs::file_type::regular) continue;
        if (parsed->kind == HiddenKind::Journal) {
            journals.emplace(parsed->salt, entry->path());
        } else {
            hidden[parsed->salt].push_back(entry->path());
        }
    }
    if (error) return false;
    for (const auto& [salt, journal] : journals) clean_up_journal(folder, salt, journal, hidden[salt]);
    return true;
}

bool holds_folder(const fs::path& target) {
    std::error_code ignored;
    return fs::symlink_status(target, ignored).type() == fs::file_type::directory;
}

}  // namespace quarn
