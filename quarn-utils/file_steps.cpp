#include "quarn-utils/file_steps.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quarn {
namespace {

std::atomic<const FileStepHook*> step_hook{nullptr};

void before(FileStep step, const std::filesystem::path& path) {
    if (const FileStepHook* hook = step_hook.load()) (*hook)(step, path);
}

std::error_code result(int returned) {
    return returned == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
}

}  // namespace

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    before(FileStep::Rename, to);
    return result(std::rename(from.c_str(), to.c_str()));
}

std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    before(FileStep::Rename, to);
    return result(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    before(FileStep::Link, to);
    return result(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0));
}

std::error_code publish_file(int descriptor, const std::filesystem::path& to) {
    before(FileStep::Link, to);
    // Linking the descriptor itself takes a privilege; its entry in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return result(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW));
}

std::error_code remove_file(const std::filesystem::path& path) {
    before(FileStep::Remove, path);
    return result(::unlink(path.c_str()));
}

std::error_code append_record(int descriptor, std::string_view bytes, const std::filesystem::path& journal) {
    before(FileStep::Record, journal);
    errno = 0;
    const auto written = ::write(descriptor, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) return {};
    // A short write is a full disk; the record's own checksum tells readers it was cut.
    return std::error_code(written < 0 && errno != 0 ? errno : ENOSPC, std::generic_category());
}

ScopedFileStepHook::ScopedFileStepHook(FileStepHook hook) : hook_(std::move(hook)) { step_hook.store(&hook_); }

ScopedFileStepHook::~ScopedFileStepHook() { step_hook.store(nullptr); }

}  // namespace quarn
