// The clean-up of what exports that died left in a folder (hidden_names.hpp), run once in each
// export run at the first file made in a folder that was there before: when the folder holds a
// journal or hidden files of ours, the journal is locked, which settles the pair a dead writer left
// open (folder_journal.hpp); then, still under its lock, every ".new" file whose writer's lock is
// gone and every ".old" file is removed. A writer holds a lock on each of its new files from before
// the first byte until the file has its name, and keeps ".old" files only under the journal's
// lock, so no file of a live writer is touched; nor is anything whose name is not of those forms.
// Where the file system gives no locks, nothing is touched.
#pragma once

#include <filesystem>

namespace quarn {

// Cleans up `folder` as above, unless it was cleaned up in this run already.
void clean_up_once(const std::filesystem::path& folder);

// Notes a folder made in this run: there is nothing in it to clean up.
void note_made_folder(const std::filesystem::path& folder);

// Starts a new run: each folder is cleaned up again at its next clean_up_once.
void clean_up_folders_again();

}  // namespace quarn
