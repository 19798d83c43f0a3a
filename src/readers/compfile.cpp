#include "src/readers/compfile.hpp"

#include "src/archive/oodle_decompress.hpp"

namespace ombrel {

ReadResult<std::vector<std::uint8_t>> unpack_compfile(quarn::ByteCursor& data, std::uint64_t max_raw_size) {
    auto raw_size = data.read_u64();
    if (!raw_size) return std::unexpected(raw_size.error());
    auto stored_size = data.read_u64();
    if (!stored_size) return std::unexpected(stored_size.error());
    auto stored = data.read_view(*stored_size);
    if (!stored) return std::unexpected(stored.error());
    return oodle_decode(*stored, *raw_size, max_raw_size);
}

}  // namespace ombrel
