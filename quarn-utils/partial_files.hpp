// The hidden files an OutputFile keeps beside its target until it commits, and the clean-up of
// those that a killed process left behind.
//
// A file is written as ".<target name>.<salt>-<serial>.partial" (salt: random per process,
// serial: per file, both lower-case hex) and renamed over its target once whole. A pair (an OBJ
// and its MTL) commits in three renames, so that every target holds a whole file, old or new, at
// every moment:
//   1. the main partial becomes ".<main name>.<salt>-<serial of the companion>.ready": from here
//      on the pair is decided, and the name tells which partial is its companion;
//   2. the companion partial takes the companion's place;
//   3. the ready file takes the main file's place.
// Killed before step 1, a writer leaves only partials: the older files stay, and the clean-up
// deletes the partials. Killed after it, the clean-up finishes the pair: the companion partial,
// when it is still there, then the ready file take their places; a pair that cannot (a folder
// took a target's name) is deleted whole.
//
// The clean-up of a folder runs at the first OutputFile::create into it in each process, before
// that create returns, so it never races this process's own commits there. A writer holds a lock
// on each of its hidden files (POSIX flock, which dies with the process) until the file is renamed
// into place or removed, and the clean-up passes over every locked file: the files of a live
// writer, in this process or another, are never touched. Only regular files whose names match
// these patterns exactly are.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>

namespace quarn {

// A fresh ".partial" name for `target`, beside it.
std::filesystem::path temporary_name(const std::filesystem::path& target);

// The ".ready" name the main partial of a pair takes at the pair's commit point.
std::filesystem::path ready_name(const std::filesystem::path& main_target,
                                 const std::filesystem::path& companion_partial);

// Whether a folder stands at `target`, where no file can be renamed.
bool holds_folder(const std::filesystem::path& target);

// Cleans up what killed writers left in `folder`, once per folder and process; later calls for
// the same folder return at once. Failures are passed over: a leftover that cannot be handled
// now stays for the next process.
void clean_up_folder_once(const std::filesystem::path& folder);

// A lock on one hidden file, held while the lock lives. It is held through its own descriptor, so
// it outlasts the closing of the file's stream until the file is renamed or removed.
class HiddenFileLock {
public:
    HiddenFileLock() = default;
    // Locks the file open in `file`. Should the lock not be had, the writer goes on without it.
    static HiddenFileLock hold(std::FILE* file);
    // Locks the file at `path`; nothing when another holds it or it is gone.
    static std::optional<HiddenFileLock> take(const std::filesystem::path& path);

    HiddenFileLock(HiddenFileLock&& other) noexcept;
    HiddenFileLock& operator=(HiddenFileLock&& other) noexcept;
    HiddenFileLock(const HiddenFileLock&) = delete;
    HiddenFileLock& operator=(const HiddenFileLock&) = delete;
    ~HiddenFileLock();

private:
    explicit HiddenFileLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

}  // namespace quarn
