#include "quarn-utils/output_file.hpp"

#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quarn-utils/file_lock.hpp"
#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/folder_clean_up.hpp"
#include "quarn-utils/folder_journal.hpp"
#include "quarn-utils/folders.hpp"
#include "quarn-utils/hidden_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t NO_FAULT = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> fault_after_bytes{NO_FAULT};

// Attempts at a hidden file before giving up: its name taken, its folder removed, or the file
// removed by a clean-up before its lock was had.
constexpr int ATTEMPTS = 8;

int seek_to(std::FILE* file, std::uint64_t position) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(position), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(position), SEEK_SET);
#endif
}

std::int64_t tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

// Names the file the user asked for, not the hidden one.
IoError create_error(int error_number, const fs::path& target) {
    return IoError::from_errno(error_number, fmt::format("cannot create {}", target.string()));
}

struct MadeFile {
    int descriptor = -1;
    std::error_code no_lock;  // why it could not be locked, if so
};

// Creates the hidden file at `path` and locks it; the file, or the system's error. EAGAIN: a
// clean-up removed the file before the lock was had.
std::expected<MadeFile, int> make_locked(const fs::path& path) {
    // O_EXCL: never open a file that is already there, ours or anyone's.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) return std::unexpected(errno);
    // Where the file system gives no locks the file goes on unguarded: no clean-up runs there.
    const auto lock = lock_file(descriptor, LockKind::Exclusive, true);
    if ((lock.held() && !names_file(path, descriptor)) || lock.state == LockResult::Gone) {
        ::close(descriptor);
        return std::unexpected(EAGAIN);
    }
    return MadeFile{descriptor, lock.error};
}

// Whether a folder stands at `target`, where no file can be renamed.
bool holds_folder(const fs::path& target) {
    std::error_code ignored;
    return fs::symlink_status(target, ignored).type() == fs::file_type::directory;
}

// The size of the file at `target`, or none where no file stands.
std::optional<std::uint64_t> regular_file_size(const fs::path& target) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

// A step of a pair's commit that failed, naming what it was for: a target, or the journal.
IoError step_error(const PairStepFailure& failure) {
    return IoError::from_errno(failure.error.value(), fmt::format("cannot write {}", failure.target.string()));
}

IoError refused(const fs::path& target, const JournalRefusal& refusal) {
    return IoError::from_errno(refusal.error.value(),
                               fmt::format("cannot write {}: {}", target.string(), refusal.reason));
}

// Pairs in folders whose file system gives no locks take turns within the process at least.
std::mutex& pairs_without_locks() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

IoResult<OutputFile> OutputFile::create(fs::path target) {
    const fs::path folder = target.parent_path();
    std::vector<fs::path> made;
    int error = EEXIST;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        auto making = make_folders(folder);
        if (!making) {
            remove_empty_folders(made);
            return std::unexpected(making.error());
        }
        // A folder made just now holds nothing to clean up.
        if (making->empty()) {
            clean_up_once(folder);
        } else {
            note_made_folder(folder);
        }
        made.insert(made.begin(), making->begin(), making->end());
        const std::uint64_t serial = next_serial();
        fs::path temporary = folder / hidden_name(target.filename().string(), process_salt(), serial, HiddenKind::New);
        auto file = make_locked(temporary);
        if (file) {
            return OutputFile(file->descriptor, file->no_lock, serial, std::move(temporary), std::move(target),
                              std::move(made));
        }
        error = file.error();
        // A name taken, a file removed under its lock, or a folder removed by another writer
        // whose file failed: tried again.
        if (error != EEXIST && error != EAGAIN && error != ENOENT) break;
    }
    remove_empty_folders(made);
    return std::unexpected(create_error(error, target));
}

OutputFile::OutputFile(int descriptor, std::error_code no_lock, std::uint64_t serial, fs::path temporary,
                       fs::path target, std::vector<fs::path> made_folders)
    : lock_(descriptor),
      no_lock_(no_lock),
      serial_(serial),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      made_folders_(std::move(made_folders)) {
    // Written through a descriptor of its own, whose closing reports what the writes left unsaid,
    // while the lock stays with `lock_` until the file has its name.
    const int writing = ::dup(descriptor);
    if (writing >= 0) file_ = ::fdopen(writing, "wb");
    if (file_ == nullptr) {
        if (writing >= 0) ::close(writing);
        error_ = IoError::from_errno(errno == 0 ? EIO : errno, fmt::format("cannot write {}", target_.string()));
    } else {
        std::setvbuf(file_, nullptr, _IONBF, 0);  // our own buffer is the only one
    }
    buffer_.reserve(BUFFER_SIZE * 2);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      lock_(std::exchange(other.lock_, -1)),
      no_lock_(other.no_lock_),
      serial_(other.serial_),
      temporary_(std::exchange(other.temporary_, {})),
      target_(std::move(other.target_)),
      made_folders_(std::exchange(other.made_folders_, {})),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)),
      bytes_written_(other.bytes_written_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::exchange(other.file_, nullptr);
        lock_ = std::exchange(other.lock_, -1);
        no_lock_ = other.no_lock_;
        serial_ = other.serial_;
        temporary_ = std::exchange(other.temporary_, {});
        target_ = std::move(other.target_);
        made_folders_ = std::exchange(other.made_folders_, {});
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
        bytes_written_ = other.bytes_written_;
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    // Unlocked before it is removed: a clean-up may remove it first, which is as good.
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
    if (!temporary_.empty()) (void)remove_file(std::exchange(temporary_, {}));
    remove_empty_folders(std::exchange(made_folders_, {}));
}

void OutputFile::let_go(bool placed) {
    temporary_.clear();
    if (placed) made_folders_.clear();
    discard();
}

IoResult<void> OutputFile::fail(IoError error) {
    if (!error_) error_ = std::move(error);
    return std::unexpected(*error_);
}

IoResult<void> OutputFile::fail_os(int error_number) {
    // Names the file the user asked for, not the hidden one.
    return fail(IoError::from_errno(error_number, fmt::format("cannot write {}", target_.string())));
}

IoResult<void> OutputFile::write_through(std::string_view bytes) {
    if (bytes.empty()) return {};
    const std::uint64_t limit = fault_after_bytes.load(std::memory_order_relaxed);
    std::size_t allowed = bytes.size();
    if (limit != NO_FAULT)
        allowed = bytes_written_ >= limit ? 0 : std::min<std::uint64_t>(allowed, limit - bytes_written_);
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, allowed, file_);
    bytes_written_ += written;
    if (written < allowed) return fail_os(errno == 0 ? EIO : errno);
    if (allowed < bytes.size()) return fail_os(EIO);
    return {};
}

IoResult<void> OutputFile::write(std::string_view text) {
    if (error_) return std::unexpected(*error_);
    if (buffer_.size() + text.size() <= BUFFER_SIZE) {
        buffer_.append(text);
        return buffer_.size() == BUFFER_SIZE ? flush() : IoResult<void>{};
    }
    if (auto flushed = flush(); !flushed) return flushed;
    if (text.size() >= BUFFER_SIZE) return write_through(text);
    buffer_.append(text);
    return {};
}

IoResult<void> OutputFile::write(std::span<const std::uint8_t> bytes) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

IoResult<void> OutputFile::flush() {
    if (error_) return std::unexpected(*error_);
    auto written = write_through(buffer_);
    buffer_.clear();
    return written;
}

IoResult<std::uint64_t> OutputFile::position() {
    if (error_) return std::unexpected(*error_);
    const std::int64_t at = tell(file_);
    if (at < 0) return std::unexpected(fail_os(errno).error());
    return static_cast<std::uint64_t>(at) + buffer_.size();
}

IoResult<void> OutputFile::seek(std::uint64_t position) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(IoError::invalid_seek());
    if (seek_to(file_, position) != 0) return fail_os(errno);
    return {};
}

IoResult<void> OutputFile::close() {
    if (file_ == nullptr) return error_ ? std::unexpected(*error_) : fail_os(EBADF);
    auto flushed = flush();
    const int closed = std::fclose(std::exchange(file_, nullptr));
    if (!flushed) {
        discard();
        return flushed;
    }
    if (closed != 0) {
        auto failed = fail_os(errno == 0 ? EIO : errno);
        discard();
        return failed;
    }
    return {};
}

IoResult<std::uint64_t> OutputFile::closed_size() const {
    struct stat status {};
    if (::fstat(lock_, &status) != 0) {
        return std::unexpected(IoError::from_errno(errno, fmt::format("cannot write {}", target_.string())));
    }
    return static_cast<std::uint64_t>(status.st_size);
}

IoResult<void> OutputFile::commit() {
    if (auto closed = close(); !closed) return closed;
    return ended(rename_over_target());
}

IoResult<void> OutputFile::commit_after_pairs() {
    if (auto closed = close(); !closed) return closed;
    IoResult<void> renamed;
    {
        const FolderJournal journal(target_.parent_path(), no_lock_);
        const auto& refusal = journal.refusal();
        renamed = refusal ? fail(refused(target_, *refusal)) : rename_over_target();
    }
    // Once the journal is let go of, so that a folder made for the file can go with it.
    return ended(renamed);
}

IoResult<void> OutputFile::rename_over_target() {
    if (const auto error = rename_file(temporary_, target_)) return fail_os(error.value());
    return {};
}

IoResult<void> OutputFile::ended(IoResult<void> renamed) {
    if (renamed) {
        let_go(true);
    } else {
        discard();
    }
    return renamed;
}

IoResult<void> commit_together(OutputFile& main, OutputFile& companion) {
    // The file made later goes first, so that the folders the other made for both can go too.
    OutputFile& later = main.serial_ > companion.serial_ ? main : companion;
    OutputFile& earlier = &later == &main ? companion : main;
    // Let go of before the hidden files, so that a folder made for the pair can go with them.
    std::optional<FolderJournal> journal;
    auto give_up = [&](IoResult<void> failure) {
        journal.reset();
        later.discard();
        earlier.discard();
        return failure;
    };
    if (auto closed = main.close(); !closed) return give_up(closed);
    if (auto closed = companion.close(); !closed) return give_up(closed);
    const fs::path folder = main.target_.parent_path();
    if (companion.target_.parent_path() != folder) return give_up(main.fail_os(EXDEV));
    // A folder in the way would stop the pair half-way, after its commit point: refuse it before.
    for (const OutputFile* file : {&main, &companion}) {
        if (holds_folder(file->target())) return give_up(std::unexpected(create_error(EISDIR, file->target())));
    }
    auto main_size = main.closed_size();
    if (!main_size) return give_up(main.fail(main_size.error()));
    auto companion_size = companion.closed_size();
    if (!companion_size) return give_up(companion.fail(companion_size.error()));
    const auto main_checksum = file_checksum(main.lock_);
    if (!main_checksum) return give_up(main.fail_os(main_checksum.error().value()));
    const auto companion_checksum = file_checksum(companion.lock_);
    if (!companion_checksum) return give_up(companion.fail_os(companion_checksum.error().value()));

    journal.emplace(folder, main.no_lock_ ? main.no_lock_ : companion.no_lock_);
    if (const auto& refusal = journal->refusal()) return give_up(main.fail(refused(main.target_, *refusal)));
    std::unique_lock<std::mutex> alone;
    if (!journal->locked()) alone = std::unique_lock(pairs_without_locks());

    PairRecord record;
    record.salt = process_salt();
    record.main = {main.target_.filename().string(), main.serial_, *main_size, *main_checksum};
    record.companion = {companion.target_.filename().string(), companion.serial_, *companion_size, *companion_checksum};
    record.main_before = regular_file_size(main.target_);
    const std::uint64_t old_serial = next_serial();
    const fs::path old = folder / hidden_name(record.companion.target, record.salt, old_serial, HiddenKind::Old);
    const auto kept = keep_old_file(companion.target_, old);
    if (!kept) return give_up(companion.fail_os(kept.error().value()));
    if (*kept) record.old_serial = old_serial;
    if (const auto error = journal->begin(record)) {
        if (*kept) (void)remove_file(old);
        return give_up(main.fail_os(error.value()));
    }
    // The journal's steps own the hidden files from here on.
    const auto settled = journal->settle(record, PairTaker::Writer);
    IoResult<void> result;
    if (!settled) {
        OutputFile& failed = settled.error().target == companion.target_ ? companion : main;
        result = failed.fail(step_error(settled.error()));
    }
    journal.reset();
    later.let_go(settled.has_value());
    earlier.let_go(settled.has_value());
    return result;
}

ScopedWriteFault::ScopedWriteFault(std::uint64_t bytes) { fault_after_bytes.store(bytes); }

ScopedWriteFault::~ScopedWriteFault() { fault_after_bytes.store(NO_FAULT); }

}  // namespace quarn
