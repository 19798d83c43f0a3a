// ArchiveFile: one open game file read at absolute positions, so any number of threads read
// through the one handle at once. FileReader: a forward reader over such a file through an 8 KiB
// buffer, for the archive index, the stream database tables and entry data. It knows the file's
// length, so a size or count from the file can be checked against the bytes that remain before it
// sizes an allocation, and it counts the bytes consumed (not the bytes fetched ahead) as its
// position.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "quarn-utils/io_error.hpp"

namespace ombrel {

class ArchiveFile {
public:
    // Opens a regular file for reading. Failure: the operating system's error.
    static quarn::IoResult<std::shared_ptr<const ArchiveFile>> open(const std::filesystem::path& path);

    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile();

    // The length when the file was opened.
    std::uint64_t length() const { return length_; }

    // Exactly out.size() bytes from `offset`; a range past the end gives "failed to fill whole buffer".
    quarn::IoResult<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // The `size` bytes at `offset`, in a buffer allocated once after the range has been checked
    // against the length. Once `stop` is requested the read gives up before its next slice of
    // READ_SLICE bytes, with ECANCELED.
    quarn::IoResult<std::vector<std::uint8_t>> read_range(std::uint64_t offset, std::uint64_t size,
                                                          std::stop_token stop = {}) const;

    static constexpr std::size_t READ_SLICE = 4 * 1024 * 1024;

private:
    ArchiveFile(int descriptor, std::uint64_t length) : descriptor_(descriptor), length_(length) {}

    int descriptor_;
    std::uint64_t length_;
};

class FileReader {
public:
    static constexpr std::size_t BUFFER_SIZE = 8 * 1024;

    // Opens the file for reading. Failure: the operating system's error.
    static quarn::IoResult<FileReader> open(const std::filesystem::path& path);
    // Reads `file` from its start; others may read the same file meanwhile.
    explicit FileReader(std::shared_ptr<const ArchiveFile> file);

    std::uint64_t length() const { return length_; }
    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return length_ - std::min(position_, length_); }

    // Exactly out.size() bytes; a file that ends first gives "failed to fill whole buffer".
    quarn::IoResult<void> read_exact(std::span<std::uint8_t> out);
    quarn::IoResult<std::uint32_t> read_u32();
    quarn::IoResult<std::uint64_t> read_u64();
    // Moves forward by n bytes; the position may pass the end, a later read then fails.
    quarn::IoResult<void> skip(std::uint64_t n);
    // Moves to an absolute position.
    quarn::IoResult<void> seek(std::uint64_t position);
    // Appends the bytes before the next 0 byte to `out` and consumes the 0. Data that ends
    // without one gives "failed to fill whole buffer". No UTF-8 check: the caller validates.
    quarn::IoResult<void> read_until_zero(std::string& out);

private:
    quarn::IoResult<void> refill();

    // buffer_ is held by pointer so the reader can move while the buffer stays put. Its bytes
    // [buffered_begin_, buffered_end_) are those of the file from position_ on.
    std::shared_ptr<const ArchiveFile> file_;
    std::unique_ptr<std::array<std::uint8_t, BUFFER_SIZE>> buffer_;
    std::size_t buffered_begin_ = 0;
    std::size_t buffered_end_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
};

// The `size` bytes at `offset` of the file, as ArchiveFile::read_range reads them.
quarn::IoResult<std::vector<std::uint8_t>> read_file_range(const std::filesystem::path& path, std::uint64_t offset,
                                                           std::uint64_t size, std::stop_token stop = {});

}  // namespace ombrel
