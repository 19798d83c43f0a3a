#include "quarn-utils/pair_steps.hpp"

#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/hidden_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Whether a file of `size` bytes stands at `path`.
bool holds(const fs::path& path, std::uint64_t size) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<std::uint64_t>(status.st_size) == size;
}

// Whether the file at `path` is the new file `file`: its size, and its checksum where the record
// keeps one.
bool holds_new(const fs::path& path, const PairFile& file) {
    if (!holds(path, file.size)) return false;
    if (!file.checksum) return true;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    const auto checksum = file_checksum(descriptor);
    ::close(descriptor);
    return checksum == *file.checksum;
}

// Whether the file at `path` is the new companion of `record`. A record of the first version
// keeps no checksum, and so proves no file ours.
bool holds_companion(const fs::path& path, const PairRecord& record) {
    return record.companion.checksum && holds_new(path, record.companion);
}

bool stands(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool stands_regular(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

fs::path hidden_path(const fs::path& folder, const PairRecord& record, const PairFile& file, HiddenKind kind) {
    return folder / hidden_name(file.target, record.salt, file.serial, kind);
}

// Whether the main file is in place, its hidden name being gone: its target holds it, or, where
// the record says what the target held before, no longer holds that (the user changed or removed
// the main file once it was in place).
bool main_in_place(const PairPaths& paths, const PairRecord& record) {
    if (holds_new(paths.main_target, record.main)) return true;
    if (!record.main.checksum) return false;  // a record of a version before keeps nothing more
    const bool held_before =
        record.main_before ? holds(paths.main_target, *record.main_before) : !stands_regular(paths.main_target);
    return !held_before;
}

// A new file of the pair into its place, when it is still under its hidden name. Where it is not,
// `in_place` tells whether the writer that died moved it.
template <class InPlace>
std::expected<void, PairStepFailure> place(const fs::path& from, const fs::path& to, std::uint64_t size,
                                           PairTaker taker, InPlace in_place) {
    if (!stands(from)) {
        // Moved by the writer that died, when its target shows so; else someone removed it.
        if (taker == PairTaker::Successor && in_place()) return {};
        return std::unexpected(PairStepFailure{std::make_error_code(std::errc::no_such_file_or_directory), to});
    }
    // Not the file the record names: it is no new file of this pair.
    if (!holds(from, size)) return std::unexpected(PairStepFailure{std::make_error_code(std::errc::invalid_argument), to});
    if (auto error = rename_file(from, to)) return std::unexpected(PairStepFailure{error, to});
    return {};
}

}  // namespace

PairPaths::PairPaths(const fs::path& folder, const PairRecord& record)
    : main_new(hidden_path(folder, record, record.main, HiddenKind::New)),
      main_target(folder / record.main.target),
      companion_new(hidden_path(folder, record, record.companion, HiddenKind::New)),
      companion_target(folder / record.companion.target) {
    if (record.old_serial) {
        companion_old = folder / hidden_name(record.companion.target, record.salt, *record.old_serial, HiddenKind::Old);
    }
}

std::expected<bool, std::error_code> keep_old_file(const fs::path& target, const fs::path& old) {
    if (!stands(target)) return false;
    auto error = link_file(target, old);
    if (error == std::errc::operation_not_permitted || error == std::errc::operation_not_supported ||
        error == std::errc::function_not_supported || error == std::errc::too_many_links) {
        error = duplicate_file(target, old);
    }
    if (error) return std::unexpected(error);
    return true;
}

std::expected<void, PairStepFailure> put_in_place(const PairPaths& paths, const PairRecord& record, PairTaker taker) {
    const auto companion_in_place = [&] { return holds_new(paths.companion_target, record.companion); };
    const auto main_placed = [&] { return main_in_place(paths, record); };
    auto placed = place(paths.companion_new, paths.companion_target, record.companion.size, taker, companion_in_place);
    if (!placed) return placed;
    return place(paths.main_new, paths.main_target, record.main.size, taker, main_placed);
}

std::expected<void, PairStepFailure> take_back(const PairPaths& paths, const PairRecord& record, PairTaker taker) {
    // The companion never moved, or the main file is in place: the pair is whole as it stands. The
    // writer knows its main file failed, even when someone removed it from under its hidden name;
    // the next export, when its target shows it never moved.
    if (stands(paths.companion_new) ||
        (taker == PairTaker::Successor && !stands(paths.main_new) && main_in_place(paths, record)))
        return {};
    std::error_code error;
    if (!paths.companion_old.empty()) {
        if (stands(paths.companion_old)) error = rename_file(paths.companion_old, paths.companion_target);
    } else if (holds_companion(paths.companion_target, record)) {
        error = remove_file(paths.companion_target);
    }
    if (error) return std::unexpected(PairStepFailure{error, paths.companion_target});
    return {};
}

void remove_leftovers(const PairPaths& paths) {
    for (const auto* path : {&paths.main_new, &paths.companion_new, &paths.companion_old}) {
        if (!path->empty() && stands(*path)) (void)remove_file(*path);
    }
}

std::expected<std::uint64_t, std::error_code> file_checksum(int descriptor) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    // Not cleared first: each pair checksums two files, and clearing cost more than hashing them.
    constexpr std::size_t CHUNK = 64 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(CHUNK);
    for (off_t at = 0;;) {
        const auto got = ::pread(descriptor, buffer.get(), CHUNK, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
        if (got == 0) break;
        XXH3_64bits_update(&state, buffer.get(), static_cast<std::size_t>(got));
        at += got;
    }
    return XXH3_64bits_digest(&state);
}

}  // namespace quarn
