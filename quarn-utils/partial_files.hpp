// The hidden files an OutputFile keeps beside its target until it commits, and the clean-up of
// those that a killed process left behind. Only files ombrel wrote are ever renamed or removed.
//
// A process that writes into a folder first makes its journal there (folder_journal.hpp), named
// with a random salt; every hidden file it makes in the folder carries that salt in its name
// (hidden_names.hpp). A file is written as a ".partial" and renamed over its target once whole.
// A pair (an OBJ and its MTL) commits so that both targets end old or both new, each holding a
// whole file at every moment:
//   1. under a lock on the folder, the file at the companion's target gets a second, ".kept" name;
//   2. a record naming both partials, their targets and what each holds goes into the journal:
//      from here on the pair is decided;
//   3. the companion partial takes the companion's place, then the main partial the main file's;
//   4. the kept name goes.
// When a rename of step 3 fails, an "undo" record follows, the kept file goes back to the
// companion's target and the partials go (pair_steps.hpp).
//
// The clean-up of a folder runs at the first hold on it in each round (normally each export run),
// before the hold is had. It takes each journal it can lock (its writer is dead) that begins with
// its header, finishes or undoes the pairs it records, checking each file against the record
// before renaming or removing it, then removes the partial and kept files of that salt and last
// the journal. A clean-up killed half-way leaves the journal for the next one. Names that merely
// look alike, and hidden files whose journal is gone, are never touched.
#pragma once

#include <filesystem>

namespace quarn {

// Finishes or removes what dead writers left in `folder`, as described above. Failures are
// passed over: a leftover that cannot be handled now stays for a later clean-up. Gives false when
// the folder cannot be listed.
bool clean_up_folder(const std::filesystem::path& folder);

// Whether a folder stands at `target`, where no file can be renamed.
bool holds_folder(const std::filesystem::path& target);

}  // namespace quarn
