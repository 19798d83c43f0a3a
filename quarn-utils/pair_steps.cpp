#include "quarn-utils/pair_steps.hpp"

#include <cerrno>

#include <sys/stat.h>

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

bool stands(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

fs::path hidden_path(const fs::path& folder, const PairRecord& record, const PairFile& file, HiddenKind kind) {
    return folder / hidden_name(file.target, record.salt, file.serial, kind);
}

// A new file of the pair into its place, when it is still under its hidden name.
std::expected<void, PairStepFailure> place(const fs::path& from, const fs::path& to, std::uint64_t size) {
    if (!stands(from)) return {};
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

std::expected<void, PairStepFailure> put_in_place(const PairPaths& paths, const PairRecord& record) {
    if (auto placed = place(paths.companion_new, paths.companion_target, record.companion.size); !placed)
        return placed;
    return place(paths.main_new, paths.main_target, record.main.size);
}

std::expected<void, PairStepFailure> take_back(const PairPaths& paths, const PairRecord& record) {
    // The main file in place, or the companion never moved: the pair is whole as it stands.
    if (!stands(paths.main_new) || stands(paths.companion_new)) return {};
    std::error_code error;
    if (!paths.companion_old.empty()) {
        if (stands(paths.companion_old)) error = rename_file(paths.companion_old, paths.companion_target);
    } else if (holds(paths.companion_target, record.companion.size)) {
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

}  // namespace quarn
