#include "quarn-utils/partial_files.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quarn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PARTIAL_SUFFIX = ".partial";
constexpr std::string_view READY_SUFFIX = ".ready";

// "<salt>-<serial>" of a hidden name: one to sixteen lower-case hex digits each.
bool is_file_id(std::string_view id) {
    const auto dash = id.find('-');
    if (dash == std::string_view::npos) return false;
    const auto hex = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 16 && std::all_of(digits.begin(), digits.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
    };
    return hex(id.substr(0, dash)) && hex(id.substr(dash + 1));
}

struct HiddenName {
    std::string target;  // the file name the hidden file stands for
    std::string id;
    bool ready = false;
};

std::optional<HiddenName> parse_hidden_name(std::string_view name) {
    HiddenName parsed;
    if (name.ends_with(PARTIAL_SUFFIX)) {
        name.remove_suffix(PARTIAL_SUFFIX.size());
    } else if (name.ends_with(READY_SUFFIX)) {
        name.remove_suffix(READY_SUFFIX.size());
        parsed.ready = true;
    } else {
        return std::nullopt;
    }
    const auto dot = name.rfind('.');
    if (!name.starts_with('.') || dot == std::string_view::npos || dot < 2) return std::nullopt;
    const auto target = name.substr(1, dot - 1);
    const auto id = name.substr(dot + 1);
    if (target == "." || target == ".." || !is_file_id(id)) return std::nullopt;
    parsed.target = target;
    parsed.id = id;
    return parsed;
}

struct Leftover {
    fs::path file;
    fs::path target;
};

bool put_in_place(const Leftover& leftover) {
    std::error_code error;
    fs::rename(leftover.file, leftover.target, error);
    return !error;
}

void remove_file(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Gives false when the folder cannot be listed.
bool clean_up_folder(const fs::path& folder) {
    std::map<std::string, Leftover> partials;               // by their own id
    std::vector<std::pair<std::string, Leftover>> readies;  // by the id of their companion
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (!name.starts_with('.')) continue;
        auto hidden = parse_hidden_name(name);
        std::error_code ignored;
        if (!hidden || entry->symlink_status(ignored).type() != fs::file_type::regular) continue;
        Leftover leftover{entry->path(), folder / hidden->target};
        if (hidden->ready) {
            readies.emplace_back(std::move(hidden->id), std::move(leftover));
        } else {
            partials.emplace(std::move(hidden->id), std::move(leftover));
        }
    }
    if (error) return false;

    // Roll forward: the pair was decided before its writer died.
    for (const auto& [companion_id, ready] : readies) {
        const auto ready_lock = HiddenFileLock::take(ready.file);
        if (!ready_lock) continue;
        auto companion = partials.extract(companion_id);  // none: already in place
        std::optional<HiddenFileLock> companion_lock;
        if (companion) {
            companion_lock = HiddenFileLock::take(companion.mapped().file);
            if (!companion_lock) continue;
        }
        const bool blocked = holds_folder(ready.target) || (companion && holds_folder(companion.mapped().target));
        if (blocked || (companion && !put_in_place(companion.mapped()))) {
            if (companion) remove_file(companion.mapped().file);
            remove_file(ready.file);
            continue;
        }
        if (!put_in_place(ready)) remove_file(ready.file);
    }
    // Roll back: partials never committed.
    for (const auto& [id, partial] : partials) {
        if (const auto lock = HiddenFileLock::take(partial.file)) remove_file(partial.file);
    }
    return true;
}

}  // namespace

bool holds_folder(const fs::path& target) {
    std::error_code ignored;
    return fs::symlink_status(target, ignored).type() == fs::file_type::directory;
}

fs::path temporary_name(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t process_salt = std::random_device{}();
    const std::uint64_t serial = counter.fetch_add(1, std::memory_order_relaxed);
    fs::path name = target;
    name.replace_filename(
        fmt::format(".{}.{:x}-{:x}{}", target.filename().string(), process_salt, serial, PARTIAL_SUFFIX));
    return name;
}

fs::path ready_name(const fs::path& main_target, const fs::path& companion_partial) {
    const auto companion = parse_hidden_name(companion_partial.filename().string());
    fs::path name = main_target;
    name.replace_filename(fmt::format(".{}.{}{}", main_target.filename().string(), companion->id, READY_SUFFIX));
    return name;
}

void clean_up_folder_once(const fs::path& folder) {
    static std::mutex mutex;
    static std::unordered_set<std::string> cleaned;
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    const std::lock_guard lock(mutex);
    if (cleaned.contains(listed.native())) return;
    if (clean_up_folder(listed)) cleaned.insert(listed.native());
}

HiddenFileLock HiddenFileLock::hold(std::FILE* file) {
#ifdef _WIN32
    // A file open for writing cannot be removed or renamed by another there: no lock is needed.
    (void)file;
    return {};
#else
    const int descriptor = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return {};
    HiddenFileLock lock(descriptor);
    // Only a clean-up can be holding a file this fresh, and it is about to remove it: this
    // writer's commit then fails on the missing file.
    (void)::flock(descriptor, LOCK_EX | LOCK_NB);
    return lock;
#endif
}

std::optional<HiddenFileLock> HiddenFileLock::take(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return HiddenFileLock();
#else
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    HiddenFileLock lock(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return lock;
#endif
}

HiddenFileLock::HiddenFileLock(HiddenFileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

HiddenFileLock& HiddenFileLock::operator=(HiddenFileLock&& other) noexcept {
    if (this != &other) {
        HiddenFileLock dropped(std::move(*this));
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

HiddenFileLock::~HiddenFileLock() {
#ifndef _WIN32
    if (descriptor_ >= 0) ::close(descriptor_);
#endif
}

}  // namespace quarn
