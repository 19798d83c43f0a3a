#include "quarn-utils/output_file.hpp"

#include <atomic>
#include <cerrno>
#include <limits>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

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

// A name no other writer of the same target picks: hidden, beside the target.
std::filesystem::path temporary_name(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t process_salt = std::random_device{}();
    const std::uint64_t serial = counter.fetch_add(1, std::memory_order_relaxed);
    std::filesystem::path name = target;
    name.replace_filename(fmt::format(".{}.{:x}-{:x}.partial", target.filename().string(), process_salt, serial));
    return name;
}

}  // namespace

IoResult<OutputFile> OutputFile::create(std::filesystem::path target) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path temporary = temporary_name(target);
        // "x": never open a file that is already there, ours or anyone's.
        errno = 0;
        if (std::FILE* file = std::fopen(temporary.string().c_str(), "wbx")) {
            std::setvbuf(file, nullptr, _IONBF, 0);  // our own buffer is the only one
            return OutputFile(file, std::move(temporary), std::move(target));
        }
        if (errno != EEXIST) return std::unexpected(IoError::from_errno(errno == 0 ? EIO : errno));
    }
    return std::unexpected(IoError::from_errno(EEXIST));
}

OutputFile::OutputFile(std::FILE* file, std::filesystem::path temporary, std::filesystem::path target)
    : file_(file), temporary_(std::move(temporary)), target_(std::move(target)) {
    buffer_.reserve(BUFFER_SIZE * 2);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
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
}

IoResult<void> OutputFile::fail(IoError error) {
    if (!error_) error_ = std::move(error);
    return std::unexpected(*error_);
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
    if (written < allowed) return fail(IoError::from_errno(errno == 0 ? EIO : errno));
    if (allowed < bytes.size()) return fail(IoError::from_errno(EIO));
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
    if (at < 0) return std::unexpected(fail(IoError::from_errno(errno)).error());
    return static_cast<std::uint64_t>(at) + buffer_.size();
}

IoResult<void> OutputFile::seek(std::uint64_t position) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(IoError::invalid_seek());
    if (seek_to(file_, position) != 0) return fail(IoError::from_errno(errno));
    return {};
}

IoResult<void> OutputFile::close() {
    if (file_ == nullptr) return fail(IoError::from_errno(EBADF));
    auto flushed = flush();
    const int closed = std::fclose(std::exchange(file_, nullptr));
    if (!flushed) {
        discard();
        return flushed;
    }
    if (closed != 0) {
        auto failed = fail(IoError::from_errno(errno == 0 ? EIO : errno));
        discard();
        return failed;
    }
    return {};
}

IoResult<void> OutputFile::move_into_place() {
    std::error_code renamed;
    std::filesystem::rename(temporary_, target_, renamed);
    if (renamed) {
        auto failed = fail(IoError::from_errno(renamed.value()));
        discard();
        return failed;
    }
    temporary_.clear();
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

    // The older companion steps aside under a hidden name until the main file is in place.
    const std::filesystem::path& target = companion.target();
    std::filesystem::path backup;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(target, error);
    if (status.type() == std::filesystem::file_type::directory) {
        return give_up(std::unexpected(IoError::from_errno(EISDIR)));
    }
    if (status.type() != std::filesystem::file_type::not_found) {
        if (error) return give_up(std::unexpected(IoError::from_errno(error.value())));
        backup = temporary_name(target);
        std::filesystem::rename(target, backup, error);
        if (error) return give_up(std::unexpected(IoError::from_errno(error.value())));
    }
    auto put_back = [&] {
        std::error_code ignored;
        if (backup.empty()) {
            std::filesystem::remove(target, ignored);
        } else {
            // Should even this fail, the older file stays whole under its hidden name.
            std::filesystem::rename(backup, target, ignored);
        }
    };
    if (auto moved = companion.move_into_place(); !moved) {
        put_back();
        return give_up(moved);
    }
    if (auto moved = main.move_into_place(); !moved) {
        put_back();
        return moved;
    }
    if (!backup.empty()) std::filesystem::remove(backup, error);
    return {};
}

ScopedWriteFault::ScopedWriteFault(std::uint64_t bytes) { fault_after_bytes.store(bytes); }

ScopedWriteFault::~ScopedWriteFault() { fault_after_bytes.store(NO_FAULT); }

}  // namespace quarn
