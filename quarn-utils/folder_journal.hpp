// The journal of a folder ombrel exports into, ".ombrel.journal": locked by whoever commits a pair
// of files there (an OBJ and its MTL), so that the pairs of every writer, in this process or
// another, take turns; and holding the record of the pair being committed (pair_record.hpp) until
// that pair is in place.
//
// A pair commits in these steps, under the journal's lock:
//   1. the file at the companion's target is kept under an ".old" name (pair_steps.hpp);
//   2. the pair's record is written to the journal: from here on the pair is decided;
//   3. the new companion, then the new main file, are renamed over their targets;
//   4. the record is cleared, then the ".old" file removed.
// When a rename of step 3 fails, "back" is added to the record, the companion's target gets back
// what it held, and the record is cleared.
//
// A writer killed between steps 2 and 4 leaves its record, and the lock goes with it. Whoever
// locks the journal next settles that pair before anything else: it finishes the renames (or
// finishes taking it back, when the record says so), so a decided pair ends whole, and always
// before a later pair can replace its files. The journal is removed when its holder lets go with
// no pair left in it.
//
// Where the file system gives no locks, pairs are committed without a record, taking turns only
// within the process, and standard error says so once for the folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

#include "quarn-utils/pair_record.hpp"
#include "quarn-utils/pair_steps.hpp"

namespace quarn {

class FolderJournal {
public:
    // Locks the journal of `folder`, waiting while another writer holds it, and settles the pair
    // a writer that died left in it.
    explicit FolderJournal(const std::filesystem::path& folder);
    ~FolderJournal();
    FolderJournal(const FolderJournal&) = delete;
    FolderJournal& operator=(const FolderJournal&) = delete;

    // Whether the lock is held. Without it nothing is recorded, and nothing a dead writer left
    // is settled: on a file system that gives no locks, or where the journal cannot be made.
    bool locked() const { return descriptor_ >= 0; }

    // Set when the pair a dead writer left could not be settled: it stays recorded for a later
    // export, and no pair may be committed here meanwhile.
    const std::optional<PairStepFailure>& unsettled() const { return unsettled_; }

    // Records the pair: from here on it is decided.
    std::error_code begin(const PairRecord& record);

    // Puts the recorded pair in place, or where a step fails, takes it back; then clears its
    // record and removes its hidden files. Gives the step that failed first; the pair then stays
    // recorded only when it could not be taken back either.
    std::expected<void, PairStepFailure> settle(const PairRecord& record);

private:
    void clear(const PairPaths& paths);

    std::filesystem::path folder_;
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::optional<PairStepFailure> unsettled_;
    bool pair_recorded_ = false;
};

}  // namespace quarn
