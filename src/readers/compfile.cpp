#include "src/readers/compfile.hpp"

#include <new>
#include <span>
#include <stdexcept>

#include "src/archive/oodle_decompress.hpp"

namespace ombrel {
namespace {

struct Compfile {
    std::uint64_t raw_size = 0;
    std::span<const std::uint8_t> stored;
};

ReadResult<Compfile> read_compfile(quarn::ByteCursor& data) {
    auto raw_size = data.read_u64();
    if (!raw_size) return std::unexpected(raw_size.error());
    auto stored_size = data.read_u64();
    if (!stored_size) return std::unexpected(stored_size.error());
    auto stored = data.read_view(*stored_size);
    if (!stored) return std::unexpected(stored.error());
    return Compfile{*raw_size, *stored};
}

}  // namespace

ReadResult<std::vector<std::uint8_t>> unpack_compfile(quarn::ByteCursor& data, std::uint64_t max_raw_size) {
    auto compfile = read_compfile(data);
    if (!compfile) return std::unexpected(compfile.error());
    return oodle_decode(compfile->stored, compfile->raw_size, max_raw_size);
}

ReadResult<std::string> unpack_compfile_text(quarn::ByteCursor& data, std::uint64_t max_raw_size) {
    auto compfile = read_compfile(data);
    if (!compfile) return std::unexpected(compfile.error());
    if (compfile->raw_size > max_raw_size) return std::unexpected(quarn::IoError::out_of_memory());
    if (compfile->raw_size == 0) {
        // oodle_decompress refuses a destination of no bytes; oodle_decode judges an empty stream.
        auto empty = oodle_decode(compfile->stored, 0, max_raw_size);
        if (!empty) return std::unexpected(empty.error());
        return std::string();
    }
    ReadResult<std::size_t> decoded = std::unexpected(ReadError::Decompression{});
    std::string text;
    try {
        // The string's pages are taken only as the decoder writes them, so a size the stream
        // cannot back costs no more than what it does decode.
        text.resize_and_overwrite(static_cast<std::size_t>(compfile->raw_size), [&](char* out, std::size_t size) {
            decoded = oodle_decompress(compfile->stored, {reinterpret_cast<std::uint8_t*>(out), size});
            return decoded ? size : 0;
        });
    } catch (const std::bad_alloc&) {
        return std::unexpected(quarn::IoError::out_of_memory());
    } catch (const std::length_error&) {
        return std::unexpected(quarn::IoError::out_of_memory());
    }
    if (!decoded) return std::unexpected(decoded.error());
    return text;
}

}  // namespace ombrel
