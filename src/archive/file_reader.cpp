#include "src/archive/file_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace ombrel {

using quarn::IoError;
using quarn::IoResult;

IoResult<FileReader> FileReader::open(const std::filesystem::path& path) {
    // Only regular files: opening a pipe would wait for a writer, and a folder or device has no
    // length that could bound a count read from it. A regular file's end is its length.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return std::unexpected(IoError::from_errno(error.value()));
    if (std::filesystem::is_directory(status)) return std::unexpected(IoError::from_errno(EISDIR));
    if (!std::filesystem::is_regular_file(status)) return std::unexpected(IoError::from_errno(EINVAL));

    FileReader reader;
    reader.file_ = std::make_unique<std::filebuf>();
    reader.file_->pubsetbuf(nullptr, 0);
    errno = 0;
    if (reader.file_->open(path, std::ios::in | std::ios::binary) == nullptr) {
        return std::unexpected(IoError::from_errno(errno != 0 ? errno : EACCES));
    }
    const auto end = reader.file_->pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(std::streamoff(-1)) || reader.file_->pubseekpos(0, std::ios::in) != 0) {
        return std::unexpected(IoError::from_errno(errno != 0 ? errno : EIO));
    }
    reader.length_ = static_cast<std::uint64_t>(std::streamoff(end));
    reader.buffer_ = std::make_unique<std::array<std::uint8_t, kBufferSize>>();
    return reader;
}

IoResult<void> FileReader::refill() {
    buffered_begin_ = 0;
    buffered_end_ = 0;
    const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(kBufferSize, remaining()));
    if (wanted == 0) return std::unexpected(IoError::unexpected_eof());
    const auto got = file_->sgetn(reinterpret_cast<char*>(buffer_->data()), wanted);
    if (got <= 0) return std::unexpected(IoError::unexpected_eof());
    buffered_end_ = static_cast<std::size_t>(got);
    return {};
}

IoResult<void> FileReader::read_exact(std::span<std::uint8_t> out) {
    if (out.size() > remaining()) return std::unexpected(IoError::unexpected_eof());
    std::size_t done = 0;
    while (done < out.size()) {
        if (buffered_begin_ == buffered_end_) {
            const std::size_t rest = out.size() - done;
            if (rest >= kBufferSize) {
                // Large reads go straight into the caller's buffer: one copy, no staging.
                const auto got = file_->sgetn(reinterpret_cast<char*>(out.data() + done),
                                              static_cast<std::streamsize>(rest));
                if (got != static_cast<std::streamsize>(rest)) {
                    return std::unexpected(IoError::unexpected_eof());
                }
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
    if (__builtin_add_overflow(position_, n, &target)) {
        return std::unexpected(IoError::invalid_seek());
    }
    return seek(target);
}

IoResult<void> FileReader::seek(std::uint64_t target) {
    if (target >= position_ && target - position_ <= buffered_end_ - buffered_begin_) {
        buffered_begin_ += static_cast<std::size_t>(target - position_);
        position_ = target;
        return {};
    }
    buffered_begin_ = 0;
    buffered_end_ = 0;
    position_ = target;
    // Past the end there is nothing to read; the next read fails on the length check.
    if (target > length_) return {};
    const auto reached = file_->pubseekpos(static_cast<std::streamoff>(target), std::ios::in);
    if (reached == std::streampos(std::streamoff(-1))) {
        return std::unexpected(IoError::from_errno(errno != 0 ? errno : EINVAL));
    }
    return {};
}

IoResult<void> FileReader::read_until_zero(std::string& out) {
    for (;;) {
        if (buffered_begin_ == buffered_end_) {
            if (auto filled = refill(); !filled) {
                position_ = std::max(position_, length_);
                return filled;
            }
        }
        const auto* begin = buffer_->data() + buffered_begin_;
        const std::size_t available = buffered_end_ - buffered_begin_;
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, available));
        const std::size_t text_bytes = zero != nullptr ? static_cast<std::size_t>(zero - begin) : available;
        out.append(reinterpret_cast<const char*>(begin), text_bytes);
        const std::size_t consumed = text_bytes + (zero != nullptr ? 1 : 0);
        buffered_begin_ += consumed;
        position_ += consumed;
        if (zero != nullptr) return {};
    }
}

IoResult<std::vector<std::uint8_t>> read_file_range(const std::filesystem::path& path, std::uint64_t offset,
                                                    std::uint64_t size) {
    auto file = FileReader::open(path);
    if (!file) return std::unexpected(file.error());
    if (offset != 0) {
        if (auto moved = file->seek(offset); !moved) return std::unexpected(moved.error());
    }
    if (size > file->remaining()) return std::unexpected(IoError::unexpected_eof());
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::out_of_memory());
    }
    if (auto read = file->read_exact(bytes); !read) return std::unexpected(read.error());
    return bytes;
}

}  // namespace ombrel
