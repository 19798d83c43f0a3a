/*
 * Implements ArchiveFile and FileReader. ArchiveFile::open checks that the path is a regular file,
 * opens it and records its length once; read_at and read_range then read absolute ranges with
 * pread, which uses no shared file offset. FileReader keeps a shared ArchiveFile and an 8 KiB heap
 * buffer that it refills at position_. Small reads are served from that buffer, and large reads go
 * straight to the caller. Every read is first checked against the recorded length, so a size taken
 * from the file can neither drive an allocation nor read past the end. read_file_range opens a
 * file for a single range read.
 */
#include "src/archive/file_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

using quarn::IoError;
using quarn::IoResult;

IoResult<std::shared_ptr<const ArchiveFile>> ArchiveFile::open(const std::filesystem::path& path) {
    // Only regular files: opening a pipe would wait for a writer, and a folder or device has no
    // length that could bound a count read from it. A regular file's end is its length.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return std::unexpected(IoError::from_errno(error.value()));
    if (std::filesystem::is_directory(status)) return std::unexpected(IoError::from_errno(EISDIR));
    if (!std::filesystem::is_regular_file(status)) return std::unexpected(IoError::from_errno(EINVAL));

    // Non-blocking in case the path was swapped for a pipe since the check; the type is checked again.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::unexpected(IoError::from_errno(errno));
    struct stat info {};
    // fstat failure yields its errno, a descriptor that is not a regular file yields EINVAL, and
    // anything else yields 0; the length comes from this same fstat.
    const int reason = ::fstat(descriptor, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (reason != 0) {
        ::close(descriptor);
        return std::unexpected(IoError::from_errno(reason));
    }
    return std::shared_ptr<const ArchiveFile>(new ArchiveFile(descriptor, static_cast<std::uint64_t>(info.st_size)));
}

ArchiveFile::~ArchiveFile() { ::close(descriptor_); }

IoResult<void> ArchiveFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // length_ - min(offset, length_) is the number of bytes after offset, or 0 past the end, and
    // it cannot underflow: with length 100, offset 90 and 20 bytes wanted, only 10 remain, so the
    // call fails before any pread.
    if (out.size() > length_ - std::min(offset, length_)) return std::unexpected(IoError::unexpected_eof());
    std::size_t done = 0;
    while (done < out.size()) {
        const auto got = ::pread(descriptor_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // A read interrupted by a signal is retried at the same position.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(IoError::from_errno(errno));
        // The file shrank since it was opened.
        if (got == 0) return std::unexpected(IoError::unexpected_eof());
        // pread may return fewer bytes than asked; the loop goes on from done.
        done += static_cast<std::size_t>(got);
    }
    return {};
}

IoResult<std::vector<std::uint8_t>> ArchiveFile::read_range(std::uint64_t offset, std::uint64_t size,
                                                            std::stop_token stop) const {
    // The same check comes before the resize, so an oversized claim costs no allocation.
    if (size > length_ - std::min(offset, length_)) return std::unexpected(IoError::unexpected_eof());
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::out_of_memory());
    }
    // In slices, so a read of a few hundred MB no longer wanted ends soon.
    for (std::size_t done = 0; done < bytes.size(); done += READ_SLICE) {
        if (stop.stop_requested()) return std::unexpected(IoError::from_errno(ECANCELED));
        const auto slice = std::span(bytes).subspan(done, std::min(READ_SLICE, bytes.size() - done));
        if (auto read = read_at(offset + done, slice); !read) return std::unexpected(read.error());
    }
    return bytes;
}

IoResult<FileReader> FileReader::open(const std::filesystem::path& path) {
    auto file = ArchiveFile::open(path);
    if (!file) return std::unexpected(file.error());
    return FileReader(std::move(*file));
}

FileReader::FileReader(std::shared_ptr<const ArchiveFile> file)
    : file_(std::move(file)),
      buffer_(std::make_unique<std::array<std::uint8_t, BUFFER_SIZE>>()),
      length_(file_->length()) {}

IoResult<void> FileReader::refill() {
    buffered_begin_ = 0;
    buffered_end_ = 0;
    // The buffer is marked empty first, so a failed read leaves no stale bytes posing as data at
    // position_; with 3000 bytes left, only 3000 are fetched.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(BUFFER_SIZE, remaining()));
    if (wanted == 0) return std::unexpected(IoError::unexpected_eof());
    if (auto read = file_->read_at(position_, std::span(buffer_->data(), wanted)); !read) return read;
    buffered_end_ = wanted;
    return {};
}

IoResult<void> FileReader::read_exact(std::span<std::uint8_t> out) {
    // A request past the end fails here without moving the position.
    if (out.size() > remaining()) return std::unexpected(IoError::unexpected_eof());
    std::size_t done = 0;
    while (done < out.size()) {
        if (buffered_begin_ == buffered_end_) {
            const std::size_t rest = out.size() - done;
            // Buffered bytes are always copied out first; only once the buffer is empty does a
            // rest of 8 KiB or more bypass it.
            if (rest >= BUFFER_SIZE) {
                // Large reads go straight into the caller's buffer: one copy, no staging.
                if (auto read = file_->read_at(position_, out.subspan(done)); !read) return read;
                // The buffer stays empty, which keeps it consistent with the new position.
                position_ += rest;
                return {};
            }
            if (auto filled = refill(); !filled) return filled;
        }
        const std::size_t n = std::min(out.size() - done, buffered_end_ - buffered_begin_);
        std::memcpy(out.data() + done, buffer_->data() + buffered_begin_, n);
        buffered_begin_ += n;
        position_ += n;
        done += n;
    }
    return {};
}

IoResult<std::uint32_t> FileReader::read_u32() {
    std::array<std::uint8_t, 4> bytes;
    if (auto read = read_exact(bytes); !read) return std::unexpected(read.error());
    // The value is built little-endian whatever the host byte order; read_u64 takes the low word
    // first.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

IoResult<std::uint64_t> FileReader::read_u64() {
    auto low = read_u32();
    if (!low) return low;
    auto high = read_u32();
    if (!high) return high;
    return std::uint64_t{*low} | std::uint64_t{*high} << 32;
}

IoResult<void> FileReader::skip(std::uint64_t n) {
    std::uint64_t target = 0;
    // A sum that would wrap is refused instead of landing at an earlier position.
    if (__builtin_add_overflow(position_, n, &target)) {
        return std::unexpected(IoError::invalid_seek());
    }
    return seek(target);
}

IoResult<void> FileReader::seek(std::uint64_t target) {
    // A forward move within the buffered bytes keeps the buffer: at position 1000 with 500 bytes
    // buffered, target 1200 just advances buffered_begin_ by 200. Backward or farther moves drop
    // the buffer.
    if (target >= position_ && target - position_ <= buffered_end_ - buffered_begin_) {
        buffered_begin_ += static_cast<std::size_t>(target - position_);
        position_ = target;
        return {};
    }
    buffered_begin_ = 0;
    buffered_end_ = 0;
    // Past the end there is nothing to read; the next read fails on the length check.
    position_ = target;
    return {};
}

IoResult<void> FileReader::read_until_zero(std::string& out) {
    for (;;) {
        if (buffered_begin_ == buffered_end_) {
            if (auto filled = refill(); !filled) {
                // Text already appended stays in out; the position moves to at least the end, so
                // later reads also fail.
                position_ = std::max(position_, length_);
                return filled;
            }
        }
        const auto* begin = buffer_->data() + buffered_begin_;
        const std::size_t available = buffered_end_ - buffered_begin_;
        // Only the buffered bytes are searched; when none is 0, all are appended and the loop
        // refills.
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, available));
        const std::size_t text_bytes = zero != nullptr ? static_cast<std::size_t>(zero - begin) : available;
        out.append(reinterpret_cast<const char*>(begin), text_bytes);
        // The 0 itself is consumed but not appended.
        const std::size_t consumed = text_bytes + (zero != nullptr ? 1 : 0);
        buffered_begin_ += consumed;
        position_ += consumed;
        if (zero != nullptr) return {};
    }
}

IoResult<std::vector<std::uint8_t>> read_file_range(const std::filesystem::path& path, std::uint64_t offset,
                                                    std::uint64_t size, std::stop_token stop) {
    // The file is opened for this one read and closed when the last shared_ptr is released on
    // return.
    auto file = ArchiveFile::open(path);
    if (!file) return std::unexpected(file.error());
    return (*file)->read_range(offset, size, std::move(stop));
}

}  // namespace ombrel
