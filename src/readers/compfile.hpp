// The "compfile" container of the game's compressed files (entities files among them): a u64 raw
// size, a u64 stored size, then the stored bytes, one compressed block that decodes to the raw
// size. Both sizes are game data: the stored size is checked against the bytes before anything is
// copied, the raw size against a cap before anything is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

// The decompressed contents of the container at the cursor's position. Errors: Io "failed to fill
// whole buffer" for a header or stored bytes shorter than stated, Io out-of-memory for a raw size
// above `max_raw_size`, Decompression.
ReadResult<std::vector<std::uint8_t>> unpack_compfile(quarn::ByteCursor& data, std::uint64_t max_raw_size);

// As unpack_compfile, for contents read as text: decoded straight into the string, so a large text
// is held once, not as bytes and then again as text. The text is not checked.
ReadResult<std::string> unpack_compfile_text(quarn::ByteCursor& data, std::uint64_t max_raw_size);

}  // namespace ombrel
