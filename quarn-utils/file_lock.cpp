/*
 * Takes fcntl open-file-description locks over whole files and turns each errno into a LockResult
 * state. A process-wide refusal code, set and cleared by ScopedLockRefusal, makes every lock fail
 * in tests.
 */
#include "quarn-utils/file_lock.hpp"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace quarn {
namespace {

// Zero means no refusal; otherwise it holds a std::errc value, turned back into a generic-category
// error_code.
std::atomic<int> locks_refused{0};  // the error every lock fails with, while set

}  // namespace

LockResult lock_file(int descriptor, LockKind kind, bool wait) {
    if (const int refused = locks_refused.load()) {
        return {LockResult::Failed, std::error_code(refused, std::generic_category())};
    }
    struct flock lock {};
    lock.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // start and length 0: the whole file, however it grows
    // An interrupted wait is retried; EAGAIN and EACCES both mean a conflicting holder, as POSIX
    // lets either be reported.
    while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return {LockResult::Busy, {}};
        if (errno == ESTALE) return {LockResult::Gone, {}};
        return {LockResult::Failed, std::error_code(errno, std::generic_category())};
    }
    return {LockResult::Held, {}};
}

bool gives_no_locks(const std::error_code& error) {
    // EINVAL: a kernel before open file description locks.
    return error == std::errc::no_lock_available || error == std::errc::invalid_argument ||
           error == std::errc::operation_not_supported || error == std::errc::function_not_supported;
}

ScopedLockRefusal::ScopedLockRefusal(std::errc error) { locks_refused.store(static_cast<int>(error)); }

ScopedLockRefusal::~ScopedLockRefusal() { locks_refused.store(0); }

// A link count of 0 means the open file has lost every name; lstat checks the name itself, not a
// link's target.
bool names_file(const std::filesystem::path& path, int descriptor) {
    struct stat opened {}, named{};
    return ::fstat(descriptor, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace quarn
