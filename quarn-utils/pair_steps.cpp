#include "quarn-utils/pair_steps.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/hidden_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Whether the file at `path` is the one the record names.
bool holds(const fs::path& path, const FileIdentity& identity) {
    const auto found = identity_of(path);
    return found && *found == identity;
}

void remove_if_held(const fs::path& path, const FileIdentity& identity) {
    if (holds(path, identity)) (void)remove_file(path);
}

void remove_kept(const PairPaths& paths, const PairRecord& record) {
    if (record.before == CompanionBefore::Kept) remove_if_held(paths.kept, record.kept);
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder) {
    descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ >= 0) {
        while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {}
    }
}

FolderLock::~FolderLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

PairPaths::PairPaths(const fs::path& folder, std::string_view salt, const PairRecord& record)
    : main_partial(folder / hidden_name(record.main.target, salt, record.main.serial, HiddenKind::Partial)),
      main_target(folder / record.main.target),
      companion_partial(folder /
                        hidden_name(record.companion.target, salt, record.companion.serial, HiddenKind::Partial)),
      companion_target(folder / record.companion.target),
      kept(folder / hidden_name(record.companion.target, salt, record.kept_serial, HiddenKind::Kept)) {}

void keep_companion(const fs::path& folder, std::string_view salt, PairRecord& record) {
    const fs::path target = folder / record.companion.target;
    if (!identity_of(target)) {
        record.before = CompanionBefore::Absent;
        return;
    }
    record.kept_serial = next_serial();
    const fs::path kept = folder / hidden_name(record.companion.target, salt, record.kept_serial, HiddenKind::Kept);
    const auto identity = link_file(target, kept) ? std::nullopt : identity_of(kept);
    record.before = identity ? CompanionBefore::Kept : CompanionBefore::Lost;
    if (identity) record.kept = *identity;
}

std::expected<void, PairStepFailure> finish_pair(const PairPaths& paths, const PairRecord& record) {
    const bool companion_hidden = holds(paths.companion_partial, record.companion.identity);
    if (!companion_hidden && !holds(paths.companion_target, record.companion.identity)) {
        remove_if_held(paths.main_partial, record.main.identity);
        remove_kept(paths, record);
        return {};
    }
    const bool main_hidden = holds(paths.main_partial, record.main.identity);
    if (!main_hidden && !holds(paths.main_target, record.main.identity)) {
        // Its main file is no longer the one written: the pair can only end old.
        return std::unexpected(
            PairStepFailure{std::make_error_code(std::errc::no_such_file_or_directory), paths.main_target});
    }
    if (companion_hidden) {
        if (auto error = rename_file(paths.companion_partial, paths.companion_target)) {
            return std::unexpected(PairStepFailure{error, paths.companion_target});
        }
    }
    if (main_hidden) {
        if (auto error = rename_file(paths.main_partial, paths.main_target)) {
            return std::unexpected(PairStepFailure{error, paths.main_target});
        }
    }
    remove_kept(paths, record);
    return {};
}

bool undo_pair(const PairPaths& paths, const PairRecord& record) {
    const bool main_in_place = holds(paths.main_target, record.main.identity);
    if (!main_in_place && holds(paths.companion_target, record.companion.identity)) {
        switch (record.before) {
            case CompanionBefore::Kept:
                if (holds(paths.kept, record.kept) && rename_file(paths.kept, paths.companion_target)) return false;
                break;
            case CompanionBefore::Absent:
                if (remove_file(paths.companion_target)) return false;
                break;
            case CompanionBefore::Lost: break;  // nothing to put back: the new companion stays
        }
    }
    remove_if_held(paths.main_partial, record.main.identity);
    remove_if_held(paths.companion_partial, record.companion.identity);
    remove_kept(paths, record);
    return true;
}

}  // namespace quarn
