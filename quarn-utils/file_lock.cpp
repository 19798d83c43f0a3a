#include "quarn-utils/file_lock.hpp"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace quarn {
namespace {

std::atomic<bool> locks_refused{false};

}  // namespace

LockResult lock_file(int descriptor, LockKind kind, bool wait) {
    if (locks_refused.load()) return {LockResult::Failed, std::make_error_code(std::errc::no_lock_available)};
    struct flock lock {};
    lock.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // start and length 0: the whole file, however it grows
    while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return {LockResult::Busy, {}};
        if (errno == ESTALE) return {LockResult::Gone, {}};
        return {LockResult::Failed, std::error_code(errno, std::generic_category())};
    }
    return {LockResult::Held, {}};
}

ScopedLockRefusal::ScopedLockRefusal() { locks_refused.store(true); }

ScopedLockRefusal::~ScopedLockRefusal() { locks_refused.store(false); }

bool names_file(const std::filesystem::path& path, int descriptor) {
    struct stat opened {}, named{};
    return ::fstat(descriptor, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace quarn
