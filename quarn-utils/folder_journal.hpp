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
// what it held, and the record is cleared. A step of the journal's own that fails fails the pair,
// and leaves the record for the next holder: no record is begun while another stands.
//
// A writer killed between steps 2 and 4 leaves its record, and the lock goes with it. Whoever
// locks the journal next settles that pair before anything else: it finishes the renames (or
// finishes taking it back, when the record says so), so a decided pair ends whole, and always
// before a later pair can replace its files. Only its holder removes the journal, when it lets go
// with no pair left in it.
//
// Where the lock cannot be had (a file system that gives no locks, or something at the journal's
// name that is no journal: a symbolic link, a folder, a file of other text, which is left as it
// is), standard error says so once for the folder, and pairs are committed without a record,
// taking turns only within the process; but none while the journal holds a record, which only a
// holder may settle. A journal that cannot be opened, read or locked for any other cause (no
// descriptor left, a full disk, an I/O error, a journal of another user's) lets no pair commit.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "quarn-utils/pair_record.hpp"
#include "quarn-utils/pair_steps.hpp"

namespace quarn {

// Why no pair may be committed in a folder: the system's error, and what it is about.
struct JournalRefusal {
    std::error_code error;
    std::string reason;
};

class FolderJournal {
public:
    // Locks the journal of `folder`, waiting while another writer holds it, and settles the pair
    // a writer that died left in it. `no_locks` says why a file of the caller's in the folder could
    // not be locked, when it could not: where that says the file system gives no locks, the
    // journal is only read, and never made.
    FolderJournal(const std::filesystem::path& folder, std::error_code no_locks);
    ~FolderJournal();
    FolderJournal(const FolderJournal&) = delete;
    FolderJournal& operator=(const FolderJournal&) = delete;

    // Whether the lock is held. Without it nothing is recorded, and nothing a dead writer left
    // is settled.
    bool locked() const { return descriptor_ >= 0; }

    // Set when no pair may be committed here: the pair a dead writer left could not be settled
    // (it stays recorded for a later export), a pair stands recorded where the lock cannot be had,
    // the journal cannot be opened, read or locked but for the causes above, or it was removed
    // under this writer more times than any crowd of writers would.
    const std::optional<JournalRefusal>& refusal() const { return refusal_; }

    // Records the pair: from here on it is decided.
    std::error_code begin(const PairRecord& record);

    // Puts the recorded pair in place, or where a step fails, takes it back; then clears its
    // record and removes its hidden files. Gives the step that failed first, the clearing of the
    // record included; the pair then stays recorded when it could not be taken back or cleared.
    std::expected<void, PairStepFailure> settle(const PairRecord& record, PairTaker taker);

private:
    std::error_code clear(const PairPaths& paths);
    void go_without_lock(const std::error_code& why, const std::string& said);

    std::filesystem::path folder_;
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::optional<JournalRefusal> refusal_;
    bool pair_recorded_ = false;
};

}  // namespace quarn
