/*
 * Reads the compfile header, a u64 raw size and a u64 stored size, takes a view of that many
 * stored bytes, and has the Oodle decoder expand them into bytes or into text under the caller's
 * cap on the raw size. Both entry points share read_compfile and differ only in the decode call.
 */
#include "src/readers/compfile.hpp"

#include <span>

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
    // The view fails when fewer than stored_size bytes remain, before anything is decoded.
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
    return oodle_decode_text(compfile->stored, compfile->raw_size, max_raw_size);
}

}  // namespace ombrel
