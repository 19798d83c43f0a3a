// The steps that put a decided pair in place or undo it (partial_files.hpp), shared by the writer
// that commits the pair and by the clean-up that finishes the pair of a writer that died. Each
// file is checked against the pair's record before it is renamed or removed, and nothing is
// renamed onto a path the record does not name as a target.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "quarn-utils/journal_records.hpp"

namespace quarn {

// An exclusive lock on a folder, held while it lives: the pair steps of every writer and
// clean-up in the folder, in any process, take turns. Where the folder cannot be locked, the
// steps go on without it.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor_ = -1;
};

// Where a pair record's files stand in `folder`, for the journal of `salt`.
struct PairPaths {
    std::filesystem::path main_partial, main_target;
    std::filesystem::path companion_partial, companion_target;
    std::filesystem::path kept;  // with CompanionBefore::Kept

    PairPaths(const std::filesystem::path& folder, std::string_view salt, const PairRecord& record);
};

// Before the pair is decided: gives the file at the companion's target a second, kept name, so
// that an undo can put it back, and notes in `record` what the target held.
void keep_companion(const std::filesystem::path& folder, std::string_view salt, PairRecord& record);

// A step that failed, and the target it was for.
struct PairStepFailure {
    std::error_code error;
    std::filesystem::path target;
};

// Puts the pair's files in place, the companion first, and removes the kept file. A companion
// found neither under its partial name nor at its target was replaced by a later pair: this
// pair is over and its main file is removed. A main file found in neither place fails the pair
// before anything is renamed.
std::expected<void, PairStepFailure> finish_pair(const PairPaths& paths, const PairRecord& record);

// Takes a pair back that could not be finished: the companion's target gets back what it held
// (a new companion where there was none is removed) unless the main file is in place already,
// and the pair's hidden files are removed. False when the older companion could not be put back
// (then its kept file stays for a later clean-up).
bool undo_pair(const PairPaths& paths, const PairRecord& record);

}  // namespace quarn
