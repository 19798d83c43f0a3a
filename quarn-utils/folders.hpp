// Folders made for the files written into them: an OutputFile makes its target's missing folders
// as it is created, and removes those it made when it ends without its file (folders another file
// went into since stay, being no longer empty).
#pragma once

#include <filesystem>
#include <vector>

#include "quarn-utils/io_error.hpp"

namespace quarn {

// Makes `folder` and its missing ancestors, and gives those it made, the deepest first. A folder
// that exists, or that another writer makes at the same time, is no error; an ancestor that
// another writer removes meanwhile is made again. The error names the folder.
IoResult<std::vector<std::filesystem::path>> make_folders(const std::filesystem::path& folder);

// Removes the folders of `made` that are empty, the deepest first.
void remove_empty_folders(const std::vector<std::filesystem::path>& made);

}  // namespace quarn
