// Locks on whole files that say whether their holder is alive: locks of an open file description
// (F_OFD_SETLK), which go when the holder's last descriptor of it closes, also when the process is
// killed. Unlike flock they work on network folders (NFS takes them to the server), and unlike
// classic POSIX locks they keep two descriptors of one process apart, so threads take turns too.
// An exclusive lock needs a descriptor open for writing, a shared one a descriptor open for reading.
#pragma once

#include <filesystem>
#include <system_error>

namespace quarn {

enum class LockKind { Shared, Exclusive };

struct LockResult {
    // Gone: the file was removed under the lock's request (a network folder's stale handle);
    // Failed: no lock was had, as the file system gives none here or for a fault of the moment
    // (gives_no_locks tells which).
    enum State { Held, Busy, Gone, Failed } state = Failed;
    std::error_code error;  // with Failed

    bool held() const { return state == Held; }
};

// Whether a lock failed with `error` as it does where the file system gives no locks (a network
// folder without a lock service, a kernel without these locks), and not for a fault of the moment
// such as an I/O error.
bool gives_no_locks(const std::error_code& error);

// Locks the whole file open as `descriptor`, waiting for other holders when `wait`, else Busy
// while one holds a lock that conflicts.
LockResult lock_file(int descriptor, LockKind kind, bool wait);

// Whether `path` still names the file open as `descriptor`: someone may have removed it, and
// perhaps made another under its name, before the lock on it was had. Compared by device and inode
// while the file is open, where they hold also on FUSE (whose removed files may live on under a
// hidden name) and network folders; a file the system cannot tell of counts as gone.
bool names_file(const std::filesystem::path& path, int descriptor);

// Tests only: while one lives, every lock fails with `error`: by default as on a file system that
// gives none.
class ScopedLockRefusal {
public:
    explicit ScopedLockRefusal(std::errc error = std::errc::no_lock_available);
    ~ScopedLockRefusal();
    ScopedLockRefusal(const ScopedLockRefusal&) = delete;
    ScopedLockRefusal& operator=(const ScopedLockRefusal&) = delete;
};

}  // namespace quarn
