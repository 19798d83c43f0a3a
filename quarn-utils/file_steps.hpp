// The steps that move, link, remove and record ombrel's hidden files (partial_files.hpp): each one
// system call, and each one a place where a test can stop the process or let another writer in.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace quarn {

enum class FileStep { Rename, Link, Remove, Record };

// Renames `from` over `to`.
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to`, which must be free.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file at `from` the second name `to`, which must be free; a symbolic link is linked
// itself, not followed.
std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file open as `descriptor`, made without a name (O_TMPFILE), the free name `to`.
std::error_code publish_file(int descriptor, const std::filesystem::path& to);

// Removes the name `path`; a folder there stays.
std::error_code remove_file(const std::filesystem::path& path);

// Appends `bytes` in one write to the journal `journal`, open for appending as `descriptor`.
std::error_code append_record(int descriptor, std::string_view bytes, const std::filesystem::path& journal);

// Tests only: while one lives, the hook runs before every step with the path the step makes
// (Rename, Link, a publish being a Link), removes (Remove) or writes (Record).
using FileStepHook = std::function<void(FileStep step, const std::filesystem::path& path)>;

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
