// FileReader: a forward reader of one game file through an 8 KiB buffer, for the archive index,
// the stream database tables and entry data. It knows the file's length, so a size or count from
// the file can be checked against the bytes that remain before it sizes an allocation, and it
// counts the bytes consumed (not the bytes fetched ahead) as its position.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quarn-utils/io_error.hpp"

namespace ombrel {

class FileReader {
public:
    static constexpr std::size_t kBufferSize = 8 * 1024;

    // Opens the file for reading. Failure: the operating system's error.
    static quarn::IoResult<FileReader> open(const std::filesystem::path& path);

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
    FileReader() = default;
    quarn::IoResult<void> refill();

    // The stream buffer runs unbuffered; buffer_ is the one 8 KiB buffer. Held by pointer so the
    // reader can move while the buffer stays put.
    std::unique_ptr<std::filebuf> file_;
    std::unique_ptr<std::array<std::uint8_t, kBufferSize>> buffer_;
    std::size_t buffered_begin_ = 0;
    std::size_t buffered_end_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
};

// The `size` bytes at `offset` of the file, read with one exact read into a buffer allocated once,
// after the range has been checked against the file's length ("failed to fill whole buffer").
quarn::IoResult<std::vector<std::uint8_t>> read_file_range(const std::filesystem::path& path,
                                                           std::uint64_t offset, std::uint64_t size);

}  // namespace ombrel
