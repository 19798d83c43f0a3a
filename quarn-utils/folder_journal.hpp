// FolderHold: this process's journal in a folder it writes into (partial_files.hpp), shared by
// everything of the process that writes there and removed when the last of them lets go.
//
// The journal ".ombrel-<salt>.journal" is locked (POSIX flock, which dies with the process)
// before its first line is written, and stays locked while the process holds it: a clean-up
// touches only the hidden files of journals it can lock and that begin with their header, so the
// files of a live writer are never touched, from the moment they exist. A folder that holds a
// journal is never empty, so no export removes it as an empty folder it made.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "quarn-utils/hidden_names.hpp"

namespace quarn {

struct FolderJournal;  // the journal file, its lock and its salt

class FolderHold {
public:
    FolderHold() = default;

    // Holds the journal of this process in `folder`, making one when there is none: before that,
    // once per round (clean_up_folders_again), the folder is cleaned up. Fails with the system's
    // error when no file can be made in the folder.
    static std::expected<FolderHold, std::error_code> take(const std::filesystem::path& folder);

    explicit operator bool() const { return journal_ != nullptr; }
    const std::filesystem::path& folder() const;
    std::string_view salt() const;
    bool same_journal(const FolderHold& other) const { return journal_ == other.journal_; }

    // The path of a hidden file of this journal for the target `target_name`.
    std::filesystem::path hidden_file(std::string_view target_name, std::uint64_t serial, HiddenKind kind) const;

    // Appends a record (journal_records.hpp).
    std::error_code record(std::string_view line) const;

    // Leaves the journal in the folder when the last hold lets go, for a later clean-up to finish
    // what it records: a pair that could not be taken back.
    void keep_journal() const;

private:
    explicit FolderHold(std::shared_ptr<FolderJournal> journal) : journal_(std::move(journal)) {}
    std::shared_ptr<FolderJournal> journal_;
};

// While one lives, a journal whose last hold lets go stays in its folder, locked, for the next
// hold there (the most recent few); when the last one ends they are removed. An export run keeps
// one, so that folders written into by asset after asset keep one journal for the run.
class JournalRetention {
public:
    JournalRetention();
    ~JournalRetention();
    JournalRetention(const JournalRetention&) = delete;
    JournalRetention& operator=(const JournalRetention&) = delete;
};

// Lets each folder be cleaned up once more, at the next hold taken on it: an export run calls it
// as it starts, so what a program killed since the last run left behind is handled by this one.
void clean_up_folders_again();

}  // namespace quarn
