/*
 * Runs each file step as one system call, after asking the test hook, if one is set, whether to
 * fail it instead. The hook is a process-wide atomic pointer set by ScopedFileStepHook. System
 * failures come back as generic-category error_codes built from errno.
 */
#include "quarn-utils/file_steps.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quarn {
namespace {

// Points at hook_ of the living ScopedFileStepHook, or is null.
std::atomic<const FileStepHook*> step_hook{nullptr};

std::error_code before(FileStep step, const std::filesystem::path& path) {
    const FileStepHook* hook = step_hook.load();
    return hook != nullptr ? (*hook)(step, path) : std::error_code();
}

// Only for calls that return 0 on success; errno is read right after the call.
std::error_code result(int returned) {
    return returned == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
}

}  // namespace

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto error = before(FileStep::Rename, to)) return error;
    return result(std::rename(from.c_str(), to.c_str()));
}

std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto error = before(FileStep::Link, to)) return error;
    return result(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0));
}

std::error_code duplicate_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto error = before(FileStep::Copy, to)) return error;
    std::error_code error;
    // With copy_options::none, copy_file fails rather than overwrite a file already at `to`.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error);
    return error;
}

std::error_code remove_file(const std::filesystem::path& path) {
    if (auto error = before(FileStep::Remove, path)) return error;
    return result(::unlink(path.c_str()));
}

std::expected<int, std::error_code> open_file(const std::filesystem::path& path, int flags) {
    if (auto error = before(FileStep::Open, path)) return std::unexpected(error);
    // The mode 0666 counts only when flags create the file, and the umask trims it.
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return descriptor;
}

std::error_code write_record(int descriptor, std::string_view bytes, const std::filesystem::path& journal) {
    if (auto error = before(FileStep::Record, journal)) return error;
    // An empty record truncates the journal, so the next record starts its text.
    if (bytes.empty()) return result(::ftruncate(descriptor, 0));
    // Reset so a short write, which sets no error, is told apart from a failed one.
    errno = 0;
    const auto written = ::write(descriptor, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) return {};
    // A short write is a full disk; the record's own checksum tells readers it was cut.
    return std::error_code(written < 0 && errno != 0 ? errno : ENOSPC, std::generic_category());
}

ScopedFileStepHook::ScopedFileStepHook(FileStepHook hook) : hook_(std::move(hook)) { step_hook.store(&hook_); }

ScopedFileStepHook::~ScopedFileStepHook() { step_hook.store(nullptr); }

}  // namespace quarn
