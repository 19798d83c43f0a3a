// The steps that rename, link, copy, remove and record ombrel's hidden files, and open its journal:
// each one system call, and each one a place where a test can stop the process, let another writer
// in or fail the call.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace quarn {

enum class FileStep { Rename, Link, Copy, Remove, Record, Open };

// Renames `from` over `to`.
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file at `from` the second name `to`, which must be free; a symbolic link is linked
// itself, not followed.
std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the file at `from` to the new file `to`, which must be free.
std::error_code duplicate_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the name `path`; a folder there stays.
std::error_code remove_file(const std::filesystem::path& path);

// Opens `path` with the flags of open(2), a file it creates readable and writable by all the umask
// lets; the descriptor, or the system's error.
std::expected<int, std::error_code> open_file(const std::filesystem::path& path, int flags);

// Appends `bytes` in one write to the journal `journal`, open for appending as `descriptor`; with
// no bytes, empties it.
std::error_code write_record(int descriptor, std::string_view bytes, const std::filesystem::path& journal);

// Tests only: while one lives, the hook runs before every step with the path the step makes
// (Rename, Link, Copy), removes (Remove), writes (Record) or opens (Open); an error it gives fails
// the step without taking it.
using FileStepHook = std::function<std::error_code(FileStep step, const std::filesystem::path& path)>;

class ScopedFileStepHook {
public:
    explicit ScopedFileStepHook(FileStepHook hook);
    ~ScopedFileStepHook();
    ScopedFileStepHook(const ScopedFileStepHook&) = delete;
    ScopedFileStepHook& operator=(const ScopedFileStepHook&) = delete;

private:
    FileStepHook hook_;
};

}  // namespace quarn
