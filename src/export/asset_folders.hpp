// The folders an export run makes and writes into.
//
// MadeFolders: every folder the run made, shared by its assets. When the run ends, those left
// empty are removed, deepest first: an asset that failed, or a part of one that wrote nothing,
// leaves no empty folder behind. A folder another export is writing into at that moment is not
// empty (its journal stands in it) and stays.
//
// AssetFolders: the folders one asset writes into, each held while the asset is written (this
// process's journal stands in it, quarn-utils/folder_journal.hpp), so that no other export
// removes it as empty meanwhile.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

#include "quarn-utils/folder_journal.hpp"
#include "quarn-utils/io_error.hpp"

namespace ombrel {

// Creates `folder` and its missing ancestors, and gives those it made. A folder that exists, or
// that another export makes at the same time, is no error; an ancestor that another export
// removes meanwhile is made again. The error names the folder.
quarn::IoResult<std::vector<std::filesystem::path>> make_folders(const std::filesystem::path& folder);

class MadeFolders {
public:
    void add(const std::vector<std::filesystem::path>& made);
    // Removes the folders added that are empty, deepest first.
    void remove_empty();

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> made_;
};

class AssetFolders {
public:
    // Notes the folders it makes in `made`, when given.
    explicit AssetFolders(MadeFolders* made) : made_(made) {}
    AssetFolders(const AssetFolders&) = delete;
    AssetFolders& operator=(const AssetFolders&) = delete;

    // make_folders, then holds the folder until this ends. Called from several threads at once.
    quarn::IoResult<void> create(const std::filesystem::path& folder);

private:
    MadeFolders* made_;
    std::mutex mutex_;
    std::vector<quarn::FolderHold> holds_;
};

}  // namespace ombrel
