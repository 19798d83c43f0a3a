#include "quarn-utils/output_file.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "quarn-utils/partial_files.hpp"

namespace quarn {
namespace {

constexpr std::uint64_t NO_FAULT = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> fault_after_bytes{NO_FAULT};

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

std::atomic<const RenameHook*> rename_hook{nullptr};

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const RenameHook* hook = rename_hook.load()) (*hook)(to);
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

// Two writers of one pair in this process take turns, so one pair wins whole.
std::mutex& pair_lock(const std::filesystem::path& main_target) {
    static std::array<std::mutex, 64> locks;
    return locks[std::filesystem::hash_value(main_target) % locks.size()];
}

// Names the file the user asked for, not the temporary one.
IoError create_error(int error_number, const std::filesystem::path& target) {
    return IoError::from_errno(error_number, fmt::format("cannot create {}", target.string()));
}

}  // namespace

IoResult<OutputFile> OutputFile::create(std::filesystem::path target) {
    clean_up_folder_once(target.parent_path());
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path temporary = temporary_name(target);
        // "x": never open a file that is already there, ours or anyone's.
        errno = 0;
        if (std::FILE* file = std::fopen(temporary.string().c_str(), "wbx")) {
            std::setvbuf(file, nullptr, _IONBF, 0);  // our own buffer is the only one
            return OutputFile(file, std::move(temporary), std::move(target));
        }
        if (errno != EEXIST) return std::unexpected(create_error(errno == 0 ? EIO : errno, target));
    }
    return std::unexpected(create_error(EEXIST, target));
}

OutputFile::OutputFile(std::FILE* file, std::filesystem::path temporary, std::filesystem::path target)
    : file_(file), lock_(HiddenFileLock::hold(file)), temporary_(std::move(temporary)), target_(std::move(target)) {
    buffer_.reserve(BUFFER_SIZE * 2);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      lock_(std::move(other.lock_)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)),
      bytes_written_(other.bytes_written_) {
    other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::exchange(other.file_, nullptr);
        lock_ = std::move(other.lock_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        target_ = std::move(other.target_);
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
        bytes_written_ = other.bytes_written_;
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
    lock_ = {};
}

IoResult<void> OutputFile::fail(IoError error) {
    if (!error_) error_ = std::move(error);
    return std::unexpected(*error_);
}

IoResult<void> OutputFile::fail_os(int error_number) {
    // Names the file the user asked for, not the temporary one.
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
    if (file_ == nullptr) return fail_os(EBADF);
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

IoResult<void> OutputFile::move_into_place() {
    if (const auto error = rename_file(temporary_, target_)) {
        auto failed = fail_os(error.value());
        discard();
        return failed;
    }
    temporary_.clear();
    lock_ = {};
    return {};
}

IoResult<void> OutputFile::commit() {
    if (auto closed = close(); !closed) return closed;
    return move_into_place();
}

IoResult<void> commit_together(OutputFile& main, OutputFile& companion) {
    auto give_up = [&](IoResult<void> failure) {
        main.discard();
        companion.discard();
        return failure;
    };
    if (auto closed = main.close(); !closed) return give_up(closed);
    if (auto closed = companion.close(); !closed) return give_up(closed);
    // A folder in the way would stop the pair half-way, after its commit point: refuse it before.
    for (const OutputFile* file : {&main, &companion}) {
        if (holds_folder(file->target())) return give_up(std::unexpected(create_error(EISDIR, file->target())));
    }

    const std::lock_guard same_pair(pair_lock(main.target()));
    auto ready = ready_name(main.target(), companion.temporary_);
    if (const auto error = rename_file(main.temporary_, ready)) {
        return give_up(main.fail_os(error.value()));
    }
    main.temporary_ = std::move(ready);
    if (auto moved = companion.move_into_place(); !moved) {
        main.discard();  // the companion target is untouched: both older files stay
        return moved;
    }
    // Failing here, after the folder check, takes a failing disk: the error is returned with the
    // new companion beside the older main file.
    return main.move_into_place();
}

ScopedRenameHook::ScopedRenameHook(RenameHook hook) : hook_(std::move(hook)) { rename_hook.store(&hook_); }

ScopedRenameHook::~ScopedRenameHook() { rename_hook.store(nullptr); }

ScopedWriteFault::ScopedWriteFault(std::uint64_t bytes) { fault_after_bytes.store(bytes); }

ScopedWriteFault::~ScopedWriteFault() { fault_after_bytes.store(NO_FAULT); }

}  // namespace quarn
