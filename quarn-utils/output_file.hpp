// OutputFile: one file of the export tree, written whole or not at all.
//
// Bytes go to a hidden ".new" file beside the target (hidden_names.hpp) through an 8192-byte
// buffer; commit() renames it over the target only when every write, the final flush and the close
// succeeded. Whatever fails, nothing half-written is ever left at the target, and an older file
// there stays as it was. Two writers of one target each write their own hidden file, so the target
// ends up as one of the two complete files. The writer holds a lock on its hidden file until the
// file has its name (file_lock.hpp): a process killed while writing leaves only hidden files whose
// lock is gone, which the next export into that folder removes (folder_clean_up.hpp).
//
// The target's missing folders are made as the file is created, and removed again when the file
// ends without being committed and they are empty.
//
// The first failure is kept: later writes do nothing and return it, so a writer may stop at the
// first error or check once at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "quarn-utils/io_error.hpp"

namespace quarn {

class OutputFile {
public:
    static constexpr std::size_t BUFFER_SIZE = 8192;

    // Creates the hidden file beside `target`, after the folders missing on the way to it.
    static IoResult<OutputFile> create(std::filesystem::path target);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // without a successful commit the temporary file is removed

    IoResult<void> write(std::span<const std::uint8_t> bytes);
    IoResult<void> write(std::string_view text);

    // Formats straight into the write buffer.
    template <class... Args>
    IoResult<void> print(fmt::format_string<Args...> format, Args&&... args) {
        if (error_) return std::unexpected(*error_);
        fmt::format_to(std::back_inserter(buffer_), format, std::forward<Args>(args)...);
        return buffer_.size() >= BUFFER_SIZE ? flush() : IoResult<void>{};
    }

    IoResult<void> flush();
    IoResult<std::uint64_t> position();           // where the next byte goes, buffered bytes included
    IoResult<void> seek(std::uint64_t position);  // from the start of the file; flushes first

    // Flushes, closes and renames the temporary file over the target.
    IoResult<void> commit();

    // Commits a file whose target may also be a pair's (a Maya scene written without its bind
    // script): under the folder's journal, once the pair a writer that died left recorded there is
    // settled, so that pair never lands over this file later (folder_journal.hpp).
    IoResult<void> commit_after_pairs();

    // Commits a main file with its companion (an OBJ and its MTL, a scene and its script), both in
    // one folder, so that either both new files are in place or both targets hold what they held
    // before. Both files are flushed and closed before either is renamed, and each target holds a
    // whole file at every moment; a process killed half-way leaves the pair recorded, and the next
    // export into the folder finishes it (folder_journal.hpp). The pair commits of every writer in
    // one folder take turns.
    friend IoResult<void> commit_together(OutputFile& main, OutputFile& companion);

    const std::filesystem::path& target() const { return target_; }

private:
    OutputFile(int descriptor, std::error_code no_lock, std::uint64_t serial, std::filesystem::path temporary,
               std::filesystem::path target, std::vector<std::filesystem::path> made_folders);

    IoResult<void> write_through(std::string_view bytes);
    IoResult<void> fail(IoError error);
    IoResult<void> fail_os(int error_number);  // the system's error, naming the target
    void discard();                      // the hidden file, its lock and the folders made for it go
    void let_go(bool placed);            // after the journal's steps, which own the hidden file
    IoResult<void> close();              // flushes and closes; the hidden file stays, locked
    IoResult<void> rename_over_target();
    IoResult<void> ended(IoResult<void> renamed);  // the hidden file has its name, or goes
    IoResult<std::uint64_t> closed_size() const;

    std::FILE* file_ = nullptr;
    int lock_ = -1;             // a descriptor of the hidden file that holds its lock
    std::error_code no_lock_;   // why the hidden file could not be locked, if so
    std::uint64_t serial_ = 0;  // of the hidden file
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    std::vector<std::filesystem::path> made_folders_;  // for this file, the deepest first
    std::string buffer_;
    std::optional<IoError> error_;
    std::uint64_t bytes_written_ = 0;  // handed to the operating system, for the fault seam
};

IoResult<void> commit_together(OutputFile& main, OutputFile& companion);

// Tests only: while one lives, every OutputFile fails with the operating system's I/O error once
// more than `bytes` bytes would reach its file.
class ScopedWriteFault {
public:
    explicit ScopedWriteFault(std::uint64_t bytes);
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

}  // namespace quarn
