// OutputFile: one file of the export tree, written whole or not at all.
//
// Bytes go to a temporary file beside the target through an 8192-byte buffer; commit() renames it
// over the target only when every write, the final flush and the close succeeded. Whatever fails,
// nothing half-written is ever left at the target, and an older file there stays as it was. Two
// writers of one target each write their own temporary file, so the target ends up as one of the
// two complete files. A process killed while writing leaves only hidden files beside the target,
// which the next export into that folder cleans up (partial_files.hpp).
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

#include <fmt/format.h>

#include "quarn-utils/folder_journal.hpp"
#include "quarn-utils/io_error.hpp"

namespace quarn {

class OutputFile {
public:
    static constexpr std::size_t BUFFER_SIZE = 8192;

    // Creates the temporary file in the folder of `target`, which must exist.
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

    // Commits a main file with its companion (an OBJ and its MTL, a scene and its script), both in
    // one folder, so that either both new files are in place or both targets hold what they held
    // before. Both files are flushed and closed before either is renamed, and each target holds a
    // whole file at every moment; a process killed half-way is finished by the next export into
    // the folder (partial_files.hpp). The pair commits of every process in one folder take turns.
    friend IoResult<void> commit_together(OutputFile& main, OutputFile& companion);

    const std::filesystem::path& target() const { return target_; }

private:
    OutputFile(std::FILE* file, FolderHold hold, std::uint64_t serial, std::filesystem::path temporary,
               std::filesystem::path target);

    IoResult<void> write_through(std::string_view bytes);
    IoResult<void> fail(IoError error);
    IoResult<void> fail_os(int error_number);  // the system's error, naming the target
    void discard();
    IoResult<void> close();            // flushes and closes; the temporary file stays
    IoResult<void> move_into_place();  // renames the closed temporary file over the target

    std::FILE* file_ = nullptr;
    FolderHold hold_;           // the journal whose salt the temporary file's name carries
    std::uint64_t serial_ = 0;  // of the temporary file
    std::filesystem::path temporary_;
    std::filesystem::path target_;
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
