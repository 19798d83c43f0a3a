// The steps that put a recorded pair in place or take it back (pair_record.hpp), shared by the
// writer that commits the pair and by the next export, which settles the pair of a writer that
// died. Each step is safe for the next export to take again: a file no longer under its hidden
// name has been moved already, when its target shows it (the file the record names, or for the
// main file also a target that no longer holds what it held before). Else, and always to the
// writer, such a file is missing, and the step fails. Nothing is renamed onto a path the record
// does not name as a target.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include "quarn-utils/pair_record.hpp"

namespace quarn {

// Where a pair record's files stand in `folder`.
struct PairPaths {
    std::filesystem::path main_new, main_target;
    std::filesystem::path companion_new, companion_target;
    std::filesystem::path companion_old;  // empty when the companion had no older file

    PairPaths(const std::filesystem::path& folder, const PairRecord& record);
};

// A step that failed, and the target it was for.
struct PairStepFailure {
    std::error_code error;
    std::filesystem::path target;
};

// Keeps the file at `target` under the free name `old` for as long as its pair is being
// committed: a second name, or a copy where the file system has no hard links (FAT, exFAT). False
// when there is no file to keep.
std::expected<bool, std::error_code> keep_old_file(const std::filesystem::path& target,
                                                   const std::filesystem::path& old);

// Who takes the steps: the pair's writer, or the next holder of the journal when the writer died.
enum class PairTaker { Writer, Successor };

// Renames the new files still under their hidden names over their targets, the companion first.
std::expected<void, PairStepFailure> put_in_place(const PairPaths& paths, const PairRecord& record, PairTaker taker);

// Gives the companion's target back what it held before, when the new companion left its hidden
// name and the new main file is not in place: the older file kept, or nothing where there was none
// (the new companion, known by its size and checksum, is removed; any other file there stays).
std::expected<void, PairStepFailure> take_back(const PairPaths& paths, const PairRecord& record, PairTaker taker);

// Removes the pair's hidden files that are still there.
void remove_leftovers(const PairPaths& paths);

// The checksum a record keeps of a file's bytes, of the file open as `descriptor`.
std::expected<std::uint64_t, std::error_code> file_checksum(int descriptor);

}  // namespace quarn
